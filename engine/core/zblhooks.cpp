/*
 * Defines the process-wide hooks and running-state variables; the wrapper functions test their
 * hook on each call and fall back to a default when it is null.
 */
#include "zblhooks.h"

#include <cstdio>

#include "diagnostic.h"
#include "z4platform.h"

namespace zbl {

int vmkdebug = 0;
// Note in zblerror.cpp compares against this exact spelling to leave out the procedure part, so
// change both together.
const char* CurrentMacro = "CommandLine";
const char* CurrentSource = nullptr;
CurrentWorkName CurrentWork = {"", nullptr};
LineHook currentLineHook = nullptr;
SendStringHook sendStringHook = nullptr;
ErrorShownHook errorShownHook = nullptr;

namespace {
// Before the interpreter installs its search: the name as given.
std::FILE* OpenDataFileAsGiven(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr || *name == '\0') return nullptr;
    return z4fopen(name, mode);
}
}  // namespace

OpenDataFileHook opendatafileHook = OpenDataFileAsGiven;

DataFileNoteHook datafileNoteHook = nullptr;

std::string DataFileNote(const char* name, const char* mode) {
    return datafileNoteHook ? datafileNoteHook(name, mode) : std::string();
}

std::FILE* opendatafile(const char* name, const char* mode) {
    // A null hook gives the same null as a failed open, so callers need one test.
    return opendatafileHook ? opendatafileHook(name, mode) : nullptr;
}

zbllong CurrentLine() {
    return currentLineHook ? currentLineHook() : 0;
}

void SendString(const char* text) {
    if (sendStringHook) {
        sendStringHook(text);
        return;
    }
    if (text && *text) {
        // Passing the text as an argument keeps percent signs in it from being read as format
        // directives.
        WriteDiagnosticF("%s\n", text);
    }
}

void vmkerror(const char* text) {
    if (text) WriteDiagnostic(text);
}

void error(const char* text) {
    vmkerror(text);
}

void logt(const char*) {}

}  // namespace zbl
