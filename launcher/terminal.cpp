/*
 * Prints the list once, then turns each input line into at most one dialog command until the
 * dialog reports itself closed. Shown numbers start at 1 and dialog positions at 0, so Show adds
 * one and RunTerminal takes it off. A refused answer leaves the dialog open and brings the prompt
 * back.
 */
#include "terminal.h"

#include <istream>
#include <ostream>
#include <string>

namespace lauvika {

namespace {

void Show(const StartDialog& dialog, std::ostream& out) {
    out << kCaption << "\n";
    const auto& items = dialog.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << "  " << (i + 1) << "  " << items[i].title << "\n";
    }
    if (dialog.build() == Build::kPlain) {
        out << "Enter: Start e-book   s: Setup   q or Esc: close\n";
    } else if (items.empty()) {
        // Without books the range would read 1-0, so it is left out.
        out << "Enter: start   s: Setup   q or Esc: close\n";
    } else {
        out << "Enter: start   1-" << items.size()
            << ": start that e-book   s: Setup   q or Esc: close\n";
    }
}

// The list position of an answer made of digits only, or 0.
std::size_t Number(const std::string& answer) {
    // Nine digits give at most 999999999, which cannot overflow a 32-bit size.
    if (answer.empty() || answer.size() > 9) return 0;
    std::size_t n = 0;
    for (char c : answer) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

}  // namespace

int RunTerminal(StartDialog& dialog, std::istream& in, std::ostream& out) {
    Show(dialog, out);
    std::string answer;
    while (!dialog.closed()) {
        out << "> " << std::flush;
        if (!std::getline(in, answer)) {
            dialog.Cancel();
            break;
        }
        // With CR LF input a bare Enter arrives as "\r" and would otherwise be refused.
        if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        if (answer.empty()) {
            dialog.Ok();
        } else if (answer == "s" || answer == "S") {
            dialog.Setup();
        } else if (answer == "q" || answer == "Q" || answer[0] == '\x1b') {
            // Only the first byte counts for Escape, so an arrow key's sequence closes too.
            dialog.Cancel();
        } else if (const std::size_t n = Number(answer); n >= 1 && dialog.Open(n - 1)) {
            // Opened and closed.
        } else {
            // With three books, 4 becomes Open(3), which returns false and ends here, as does 0.
            out << "No such choice: " << answer << "\n";
        }
    }
    out << "\n";
    return 0;
}

}  // namespace lauvika
