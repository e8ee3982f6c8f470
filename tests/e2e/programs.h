// Running the programs built beside the engine (other than zbl, for which
// harness.h has RunZbl) in a temporary directory of their own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace zble2e {

// A fresh directory under the system's temporary directory, removed with
// this object (kept when ZBL_E2E_KEEP is set).
class TempDir {
  public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zbl-e2e-XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty() && std::getenv("ZBL_E2E_KEEP") == nullptr)
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runs the program name of the engine's bin/ directory with args in dir,
// with its input closed; its standard output, standard error and status.
inline CliRun RunBuiltProgram(const std::string& name, const std::vector<std::string>& args,
                              const std::string& dir) {
    const std::string engine = EnginePath();
    return RunProgram(engine.substr(0, engine.rfind('/') + 1) + name, args, dir);
}

}  // namespace zble2e
