/*
 * Settles where help pages go and writes one file whole. OpenFileIn checks the name with
 * IsPlainFileName before joining it to the directory, and WriteFileIn hands the open stream to
 * WriteAndClose, which ends its use. The directory is taken as given, so it has to exist before
 * the first write; PrepareOutputDirectory sees to that when the run's makeDirs is set.
 */
#include "helpfiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "directory.h"
#include "property.h"
#include "z4tmp.h"

namespace zbl::help {

std::string OutHelpDirectory() {
    const std::optional<std::string> value = property.getProperty("ZBL4OUTHELP");
    if (!value) return ".";
    // Start-up writes the resolved list back joined by ";": its first entry.
    const std::vector<std::string> entries = SplitLocationList(*value);
    std::string dir = entries.empty() ? std::string() : entries.front();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    // With an empty result, dir + "/" + name would be a path at the root, so "." stands in.
    return dir.empty() ? std::string(".") : dir;
}

bool IsSingleFile(const char* dir) {
    return dir != nullptr && (ismacro(dir) || ishelp2(dir));
}

std::string SlashedDir(const char* dir) {
    std::string s(dir);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool IsPlainFileName(std::string_view name) {
    // A zero byte would cut the path short at c_str(), and another file would be created.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void PrepareOutputDirectory(const HelpRun& run, const std::string& dir) {
    if (!run.makeDirs || dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
}

std::FILE* OpenFileIn(const std::string& dir, std::string_view name) {
    if (!IsPlainFileName(name)) return nullptr;
    const std::string path = dir + "/" + std::string(name);
    return z4fcreate(path.c_str());
}

bool WriteAndClose(std::FILE* f, std::string_view text) {
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is called first so that the stream is closed after a short write too; buffered text
    // may fail only here.
    return std::fclose(f) == 0 && ok;
}

bool WriteFileIn(const std::string& dir, std::string_view name, std::string_view text) {
    std::FILE* f = OpenFileIn(dir, name);
    return f != nullptr && WriteAndClose(f, text);
}

std::string DateText(const HelpRun& run) {
    int day = 0, month = 0, year = 0;
    run.Today(&day, &month, &year);
    // Without padding: 5 March 2024 gives "5.3.2024".
    return std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
}

}  // namespace zbl::help
