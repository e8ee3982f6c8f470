// In-process engine for the fuzz targets: the interpreter started once as
// the engine program starts it, in a temporary working directory of its own,
// with the commands that touch the world outside removed (file writers,
// external libraries, logs), and a limit of CPU time per input after which
// the interpreter is interrupted at its next check point.
#pragma once

#include <cstddef>

namespace zblfuzz {

// Starts the interpreter (once per process).
void StartEngine();
// Arms the per-input limit (milliseconds of CPU time); 0 disarms it.
void LimitInput(int milliseconds);
// Deletes the variables the last input left, so that inputs do not pile up.
void ForgetVariables();
// Writes the bytes into the file name in the working directory.
bool WriteFile(const char* name, const unsigned char* data, std::size_t size);

}  // namespace zblfuzz
