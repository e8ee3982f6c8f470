#include "zblfun.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <vector>

#include "binding.h"
#include "directory.h"
#include "fileinfo.h"
#include "filesearch.h"
#include "handler.h"
#include "macro.h"
#include "parser.h"
#include "xchar.h"
#include "z4dir.h"
#include "z4platform.h"
#include "z4textfile.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zformat.h"

namespace zbl {

namespace {

// Records code with text and, when this call recorded it (no error was
// pending), the further lines of the message.
void SetError(zbllong code, const std::string& text, std::initializer_list<std::string> lines) {
    if (globalError.isSet) return;
    globalError.Set(code, text.c_str());
    for (const std::string& line : lines) globalError.AppendText(code, line.c_str());
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Opens a script file for reading; directories and unreadable entries do not
// count as files.
std::FILE* OpenScript(const std::string& name) {
    if (!z4isreadablefile(name.c_str())) return nullptr;
    return z4fopen(name.c_str(), "r");
}

// The library indexes read by the outermost "library" command now running,
// and the number of main procedure calls of "library" commands running. An
// index already in the list is not read again while a main procedure runs,
// so a library whose main procedure loads the library again ends. The list
// is emptied when a command ends while no main procedure call runs.
std::vector<std::string> loadedLibraries;
int mainCalls = 0;

bool LibraryLoaded(const std::string& path) {
    return std::find(loadedLibraries.begin(), loadedLibraries.end(), path) != loadedLibraries.end();
}

// Steps of "library" after the index was found and recorded: reads it,
// records its procedures, runs the main file and calls the main procedure.
void ReadLibrary(const std::string& indexPath, const std::string& mainName) {
    Z4TextReader index;
    if (!index.open(indexPath.c_str())) {
        SetError(kErrInternal, "Fatal Error by loading library",
                 {"no file descriptor for", indexPath});
        return;
    }
    // The directory the index lies in: its procedures are loaded from there.
    Z4Filename where;
    where.setname(indexPath.c_str(), nullptr);
    std::string dir = where.getpath();
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();

    // The whole index is read before any entry is used: an index whose read
    // fails registers and runs nothing.
    std::vector<std::string> entries;
    char piece[1024];
    while (index.gets(piece, static_cast<int>(sizeof piece)) != nullptr) {
        std::string entry = IndexEntry(piece);
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    const bool read = !index.failed();
    index.close();
    if (!read) {
        SetError(kErrStream, "Can not read library : " + indexPath, {});
        return;
    }

    for (const std::string& entry : entries) {
        // The entry names a file in the index's directory: a path, a "..",
        // a drive or anything but a plain name could lead elsewhere.
        if (!IsPlainName(entry.c_str())) {
            SetError(kErrInternal, "Bad entry in library index", {entry, "in library", indexPath});
            break;
        }
        if (entry != mainName) {
            z4ml.insert(entry.c_str(), dir.c_str());
            continue;
        }
        Z4Filename mainPath;
        mainPath.setname(dir.c_str(), entry.c_str());
        if (LoadMacro(mainPath.getname().c_str(), 0) != 0) continue;
        if (!globalError.isSet) {
            SetError(kErrInternal, "Can not load tavel", {entry, "from library", indexPath});
            continue;
        }
        globalError.AppendText(kErrOpenFile, mainPath.getname().c_str());
        break;
    }

    // The main procedure, called without arguments; its errors stay pending.
    // mainName is a plain name (checked by the caller), so the call text is
    // exactly one call.
    if (globalError.isSet) return;
    if (GetMacro(&macList, mainName.c_str()) == nullptr) return;
    ++mainCalls;
    parse((mainName + "()").c_str());
    --mainCalls;
}

}  // namespace

int LoadMacro(const char* path, int force) {
    if (path == nullptr) return 0;
    std::string name = std::string(path) + ".zbl";
    std::FILE* file = OpenScript(name);
    if (file == nullptr) {
        name = path;
        file = OpenScript(name);
    }
    if (file == nullptr) return 0;
    // While an error is pending the file's statements cannot run, so it is
    // not entered as read: the next load runs it.
    bool run = true;
    if (force == 0 && !globalError.isSet) run = alreadyReadFile(name.c_str(), 0) != 1;
    // A file whose read fails runs nothing and fails the command, as one
    // that cannot be found does.
    bool read = true;
    // The file's statements are located in the file, also when a procedure
    // runs it.
    if (run) read = parse(file, name.c_str());
    if (!read) SetError(kErrStream, "Can not read file : " + name, {});
    std::fclose(file);
    return 1;
}

void InstallScriptLoader() {
    loadMacroHook = &LoadMacro;
}

std::string IndexEntry(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    if (i == piece.size() || piece[i] == '\r' || piece[i] == '\n' || piece[i] == ';') return {};
    std::size_t end = i;
    while (end < piece.size() && piece[end] != ' ' && piece[end] != '\t' && piece[end] != '\n' &&
           piece[end] != '\r' && piece[end] != '\0')
        ++end;
    std::string_view word = piece.substr(i, end - i);
    if (!word.empty() && word.back() == ';') word.remove_suffix(1);
    if (EndsWith(word, ".zbl")) word.remove_suffix(4);
    return std::string(word);
}

int PowOf2(zbllong n) {
    return n > 0 && (n & (n - 1)) == 0 ? 1 : 0;
}

ZblObject* execFile(Liste<ZblObject*>* list) {
    CommandArgs args(list, "execFile", ArgWording::kBare);
    if (!args.Count(1)) return nullptr;
    const ZblChar* text = args.Text(0);
    if (text == nullptr) return nullptr;
    const char* name = TextValueOf(*text);
    if (LoadMacro(name, 1) == 0) SetError(kErrNoTavel, name, {});
    return nullptr;
}

ZblObject* readMac(Liste<ZblObject*>* list) {
    CommandArgs args(list, "readMac", ArgWording::kBare);
    if (!args.Count(1)) return nullptr;
    const ZblChar* text = args.Text(0);
    if (text == nullptr) return nullptr;
    std::string name = TextValueOf(*text);
    if (!EndsWith(name, ".zbl")) name += ".zbl";
    const std::optional<std::string> path = openfile(kKindLib, name.c_str(), "r");
    if (!path) {
        SetError(kErrNoTavel, name, {});
        return nullptr;
    }
    LoadMacro(path->c_str(), 1);
    return nullptr;
}

ZblObject* Z4LoadLibrary(Liste<ZblObject*>* list) {
    CommandArgs args(list, "LoadLibrary", ArgWording::kBare);
    if (!args.Count(1)) return nullptr;
    const ZblChar* text = args.Text(0);
    if (text == nullptr) return nullptr;
    const std::string given = TextValueOf(*text);
    const std::string indexName = EndsWith(given, ".lib") ? given : given + ".lib";

    // The main procedure's name: the library's file name without directory
    // and extension, followed by "main". It is called through script text,
    // so it must be a plain name.
    Z4Filename library;
    library.setname(given.c_str(), nullptr);
    const std::string base = library.getonlyfilename(true);
    if (!IsPlainName(base.c_str())) {
        SetError(kErrInternal, "LoadLibrary: the library's name must be a plain name", {given});
        return nullptr;
    }
    const std::string mainName = base + "main";

    const std::optional<std::string> indexPath = openfile(kKindLib, indexName.c_str(), "r");
    if (!indexPath) {
        SetError(kErrInternal, StrPrintf("Can not open library: %s\n", indexName.c_str()), {});
        return nullptr;
    }
    // Read already by a command whose main procedure is running: done.
    if (LibraryLoaded(*indexPath)) return nullptr;
    loadedLibraries.insert(loadedLibraries.begin(), *indexPath);

    ReadLibrary(*indexPath, mainName);

    if (mainCalls == 0) {
        loadedLibraries.clear();
        loadedLibraries.shrink_to_fit();
    }
    return nullptr;
}

ZblObject* ExecCommand(Liste<ZblObject*>* list) {
    CommandArgs args(list, "ExecCommand", ArgWording::kBare);
    if (!args.Count(1)) return nullptr;
    const ZblChar* text = args.Text(0);
    if (text == nullptr) return nullptr;
    // A copy of its own: the statements may reassign what the argument's
    // text came from.
    const std::string statements = TextValueOf(*text);
    parse(statements.c_str());
    return nullptr;
}

}  // namespace zbl
