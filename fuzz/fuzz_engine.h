// In-process engine for the fuzz targets: the interpreter started once as
// the engine program starts it, with a temporary directory of its own (under
// TMPDIR, else /tmp; removed when the process exits),
// with the commands that touch the world outside removed (file writers,
// external libraries, logs), and a limit of CPU time per input after which
// the interpreter is interrupted at its next check point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zblfuzz {

// Starts the interpreter (once per process).
void StartEngine();
// Arms the per-input limit (milliseconds of CPU time); 0 disarms it.
void LimitInput(int milliseconds);
// Deletes the variables the last input left, so that inputs do not pile up.
void ForgetVariables();
// The path of a file in the engine's own temporary directory.
std::string Path(const char* name);
// True when the text holds a word that ends the process by design (quit,
// bye): such inputs are skipped, as an exit would count as a crash.
bool EndsTheProcess(std::string_view text);
// Writes the bytes into the file at path.
bool WriteFile(const char* path, const unsigned char* data, std::size_t size);

}  // namespace zblfuzz
