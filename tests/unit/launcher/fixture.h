// A temporary folder for the launcher's tests, removed afterwards, and a
// shell that records what it is asked instead of starting anything.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "actions.h"
#include "z4shell.h"

namespace lauvika::lvtest {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "lauvika-XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a closing "/".
    std::string dir() const { return path_ + "/"; }
    bool ok() const { return !path_.empty(); }

    // Writes a file (its folders made as needed); its full path.
    std::string Write(const std::string& name, const std::string& text) const {
        const fs::path p = fs::path(path_) / name;
        fs::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f << text;
        return p.string();
    }

  private:
    std::string path_;
};

// Records the shell requests and message boxes; the shell answers with the
// codes queued in results (success when none is left).
struct Recorder {
    std::vector<ShellRequest> requests;
    std::vector<std::pair<std::string, std::string>> boxes;  // text, caption
    std::vector<int> results;

    ShellFunction Shell() {
        return [this](const ShellRequest& r) {
            requests.push_back(r);
            if (results.empty()) return kShellSuccess;
            const int code = results.front();
            results.erase(results.begin());
            return code;
        };
    }
    MessageFunction Message() {
        return [this](const std::string& text, const std::string& caption) {
            boxes.emplace_back(text, caption);
        };
    }
};

}  // namespace lauvika::lvtest

namespace lauvika {

inline bool operator==(const ShellRequest& a, const ShellRequest& b) {
    return a.verb == b.verb && a.file == b.file && a.parameters == b.parameters &&
           a.directory == b.directory && a.show == b.show && a.program == b.program;
}

inline void PrintTo(const ShellRequest& r, std::ostream* os) {
    *os << "{" << r.verb << ", " << r.file << ", " << r.parameters << ", " << r.directory << ", "
        << r.show << (r.program ? ", program" : "") << "}";
}

}  // namespace lauvika
