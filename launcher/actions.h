// The launcher's three actions: open the start page and start the
// middleware, open the Setup document, and the error box of a failed one.
//
// The shell and the message box come in as functions, so that the actions
// can be watched without starting anything.
#pragma once

#include <functional>
#include <string>

#include "settings.h"
#include "z4shell.h"

namespace lauvika {

using ShellFunction = std::function<int(const ShellRequest&)>;
using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;

// The text of the error box for a shell result code, or null for codes
// that show no box (every success value among them).
const char* ShellErrorText(int code);

class Launcher {
  public:
    Launcher(LauncherSettings settings, std::string programDirectory, ShellFunction shell,
             MessageFunction message)
        : settings_(std::move(settings)),
          programDirectory_(std::move(programDirectory)),
          shell_(std::move(shell)),
          message_(std::move(message)) {}

    // Opens the start page (no box when it does not exist), then starts the
    // middleware program with its arguments in its working directory (the
    // program directory when that field is empty). An empty start page or
    // program field opens or starts nothing.
    void startProducts();
    // Opens the Setup document in the program directory; nothing when its
    // field is empty.
    void runSetup();
    // Shows the box for a code, with the target as caption.
    void showShellError(int code, const std::string& target);

    // A chosen e-book's start page replaces the configured one.
    void setStartPage(const std::string& page) { settings_.startPage = page; }
    const LauncherSettings& settings() const { return settings_; }
    const std::string& programDirectory() const { return programDirectory_; }

  private:
    LauncherSettings settings_;
    std::string programDirectory_;
    ShellFunction shell_;
    MessageFunction message_;
};

}  // namespace lauvika
