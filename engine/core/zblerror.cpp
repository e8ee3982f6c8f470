#include "zblerror.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostic.h"
#include "zblhooks.h"

namespace zbl {

namespace {

[[noreturn]] void OutOfMemory() {
    WriteDiagnostic("Error:  ZblError: Not enough memory ...\n");
    std::exit(1);
}

char* CopyText(const char* t, std::size_t n) {
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) OutOfMemory();
    std::memcpy(copy, t, n);
    copy[n] = '\0';
    return copy;
}

const char* OrEmpty(const char* t) {
    return t ? t : "";
}

// "\n<prefix><procedure> line: <line>\n<text><suffix>", built in a growable
// string so that long procedure names and texts are kept whole. Code of a
// script file is named by the file, with the procedure after the line:
// "\n<prefix><file> line: <line> (procedure <procedure>)\n...".
std::string Note(const char* prefix, const char* procedure, zbllong line, const char* t,
                 const char* suffix) {
    std::string note = "\n";
    note += prefix;
    const bool inFile = CurrentSource != nullptr && *CurrentSource != '\0';
    note += inFile ? CurrentSource : OrEmpty(procedure);
    note += " line: ";
    note += std::to_string(line);
    if (inFile && procedure != nullptr && std::strcmp(procedure, "CommandLine") != 0) {
        note += " (procedure ";
        note += procedure;
        note += ')';
    }
    note += '\n';
    note += OrEmpty(t);
    note += suffix;
    return note;
}

// The text of a refused block ("No memory"): what was refused, named by the
// work that runs (an operator, a command, a procedure's call, a copy), then
// the caller's text. A text that names the work already keeps its own words;
// one that only repeats the catalogue's is dropped.
std::string RefusalText(const char* t) {
    std::string text = OrEmpty(t);
    if (text == "No memory") text.clear();
    const CurrentWorkName work = CurrentWork;
    std::string subject;
    if (work.kind != nullptr && *work.kind != '\0') {
        subject = work.kind;
        if (work.name != nullptr && *work.name != '\0') {
            if (text.starts_with(work.name)) return text;
            subject += ' ';
            subject += work.name;
        }
    } else if (!text.empty()) {
        return text;
    } else {
        subject = "the statement";
    }
    return subject + ": " +
           (text.empty() ? "a block refused by the memory budget (maxmemory)" : text);
}

// Storage that is constant-initialised (so it is ready before any dynamic
// initialiser of any translation unit runs) and never destroyed (so static
// destructors that run late at exit can still record errors). The record is
// reachable through the storage for the whole process, so nothing leaks.
template <class T>
union Immortal {
    constexpr Immortal() : value() {}
    ~Immortal() {}
    T value;
};

constinit Immortal<ZblGlobalError> errorStorage;
constinit Immortal<ZblGlobalWarning> warningStorage;

}  // namespace

// Constant-initialised references: binding them needs no code at run time.
constinit ZblGlobalError& globalError = errorStorage.value;
constinit ZblGlobalWarning& globalWarning = warningStorage.value;
constinit int warnCounter = 0;

// ---- ZblError ----

ZblError::ZblError(zbllong c, const char* t) : code(c), text(nullptr) {
    if (t != nullptr) text = CopyText(t, std::strlen(t));
}

ZblError::~ZblError() {
    std::free(text);
}

void ZblError::AppendText(const char* line) {
    line = OrEmpty(line);
    std::size_t add = std::strlen(line);
    if (text == nullptr) {
        text = CopyText(line, add);
        return;
    }
    std::size_t old = std::strlen(text);
    char* joined = static_cast<char*>(std::malloc(old + add + 2));
    if (joined == nullptr) OutOfMemory();
    std::memcpy(joined, text, old);
    joined[old] = '\n';
    std::memcpy(joined + old + 1, line, add);
    joined[old + 1 + add] = '\0';
    std::free(text);
    text = joined;
}

void ZblError::AppendText(zbllong c, const char* line) {
    if (c == code) AppendText(line);
}

// ---- ZblGlobalError ----

void ZblGlobalError::Set(zbllong c) {
    if (isSet) return;
    // A refusal is placed and named as every other error with a text is.
    if (c == kErrNoMemory) return Set(c, nullptr);
    code = c;
    isSet = 1;
}

void ZblGlobalError::Set(zbllong c, const char* t) {
    if (isSet) return;
    code = c;
    if (c == kErrNoMemory) {
        AppendText(Note("in ", CurrentMacro, CurrentLine(), RefusalText(t).c_str(), "").c_str());
    } else {
        AppendText(Note("in ", CurrentMacro, CurrentLine(), t, "").c_str());
    }
    isSet = 1;
}

void ZblGlobalError::SetAtLine(zbllong c, const char* t, zbllong line) {
    if (isSet) return;
    code = c;
    AppendText(Note("in ", CurrentMacro, line, c == kErrNoMemory ? RefusalText(t).c_str() : t, "")
                   .c_str());
    isSet = 1;
}

void ZblGlobalError::Set(zbllong c, const char* t, const char* procedure, zbllong line) {
    if (isSet) return;
    code = c;
    if (c == kErrNoMemory) {
        AppendText(Note("", procedure, line, RefusalText(t).c_str(), "").c_str());
    } else {
        AppendText(Note("", procedure, line, t, "").c_str());
    }
    isSet = 1;
}

void ZblGlobalError::ShowError() {
    if (!isSet) return;
    std::string message;
    if (const ZblError* entry = GetZblError()) {
        message += OrEmpty(entry->text);
        message += ' ';
    }
    if (text != nullptr) {
        message += text;
    } else if (message.empty()) {
        // Neither a catalogue text nor a recorded text: the client still
        // learns that the statement failed, and with which code.
        message = "Error " + std::to_string(code);
    }
    if (errorShownHook != nullptr) errorShownHook(code);
    SendString(message.c_str());
    Clear();
}

void ZblGlobalError::Clear() {
    std::free(text);
    text = nullptr;
    code = 0;
    isSet = 0;
}

ZblError* ZblGlobalError::Lookup(zbllong c) const {
    for (const auto* node = catalogue.head; node != nullptr; node = node->next) {
        if (node->value != nullptr && node->value->code == c) return node->value;
    }
    return nullptr;
}

ZblError* ZblGlobalError::GetZblError() const {
    return Lookup(code);
}

void ZblGlobalError::append(ZblError* entry) {
    catalogue.fuegeEin(entry, catalogue.count);
}

// ---- ZblGlobalWarning ----

namespace {

// Counts the call and tells whether the warning is among the first six since
// the last showing. The counter saturates instead of overflowing.
bool TakeWarning() {
    int taken = warnCounter;
    if (warnCounter < INT_MAX) ++warnCounter;
    return taken <= 5;
}

}  // namespace

void ZblGlobalWarning::Set(zbllong c, const char* t) {
    if (!TakeWarning()) return;
    code = c;
    isSet = 1;
    if (const ZblError* entry = Lookup(c)) AppendText(OrEmpty(entry->text));
    if (t != nullptr) {
        AppendText(Note("in ", CurrentMacro, CurrentLine(), t, "\n").c_str());
    } else {
        AppendText(Note("in ", CurrentMacro, CurrentLine(), "", "").c_str());
    }
}

void ZblGlobalWarning::Set(zbllong c, const char* t, const char* procedure, zbllong line) {
    if (!TakeWarning()) return;
    code = c;
    isSet = 1;
    if (const ZblError* entry = Lookup(c)) AppendText(OrEmpty(entry->text));
    AppendText(Note("", procedure, line, t, "\n").c_str());
}

void ZblGlobalWarning::ShowError() {
    if (!isSet) return;
    warnCounter = 0;
    WriteDiagnosticF("%s\n", OrEmpty(text));
    Clear();
}

}  // namespace zbl
