/*
 * Opens the configured start page, middleware program and Setup document through the injected
 * shell function, and turns the result codes into error boxes. Each action joins a settings field
 * to the program directory, hands the request to shell_ and passes the result to showShellError,
 * which looks up the text and calls message_ only if there is one. Nothing is returned to the
 * caller, so a failure shows up only as a box.
 */
#include "actions.h"

namespace lauvika {

// The texts are string literals, so the caller may keep the pointer and must not free it. A code
// without a case, such as 4, yields null and so stays silent in showShellError.
const char* ShellErrorText(int code) {
    switch (code) {
        case 0:
            return "Out of memory";
        case 2:
            return "File not found";
        case 3:
            return "Path not found";
        case 5:
            return "Sharing or network error";
        case 6:
            return "Library required separate data segements";
        case 8:
            return "Insufficient memory";
        case 10:
            return "Windows version incorrect";
        case 11:
            return "Invalid executable";
        case 12:
            return "Application was designed for different OS";
        case 13:
            return "Application was designed for MS-DOS 4.0";
        case 14:
            return "Type of executable was unknown";
        case 15:
            return "Attempt to load a real-mode application";
        case 16:
            return "Attempt to load a second instance";
        case 19:
            return "Attempt to load a compressed file";
        case 20:
            return "Invalid DLL";
        case 21:
            return "Application requires Win32 system";
        case 24:
            return "Argument line too long for the system";
        case 31:
            return "No association found";
        default:
            return nullptr;
    }
}

void Launcher::showShellError(int code, const std::string& target) {
    if (const char* text = ShellErrorText(code)) message_(text, target);
}

void Launcher::startProducts() {
    // An empty field names no target: joined, it would open the program
    // directory itself.
    if (!settings_.startPage.empty()) {
        const std::string page = JoinTarget(programDirectory_, settings_.startPage);
        const int opened = shell_({"open", page, "", "", kShowNormal});
        // Only this result is filtered here; any other failure is reported, and the middleware is
        // started whatever happened to the page.
        if (opened != kShellFileNotFound) showShellError(opened, page);
    }
    if (settings_.middlewareProgram.empty()) return;
    const std::string program = JoinTarget(programDirectory_, settings_.middlewareProgram);
    const std::string directory = JoinTarget(programDirectory_, settings_.middlewareDirectory);
    const int started =
        shell_({"open", program, settings_.middlewareArguments, directory, kShowMinNoActive, true});
    showShellError(started, program);
}

void Launcher::runSetup() {
    if (settings_.setupDocument.empty()) return;
    const std::string document = JoinTarget(programDirectory_, settings_.setupDocument);
    const int opened = shell_({"open", document, "", programDirectory_, kShowMinNoActive});
    // Unlike the start page, a missing document is not filtered out: code 2 brings up "File not
    // found" with the joined path as caption.
    showShellError(opened, document);
}

}  // namespace lauvika
