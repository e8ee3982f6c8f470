// File search, temporary names and the procedure-directory table.
//
// A file that a script or the engine names by a short name (a library of
// procedures, a script, a data file, a help text, an external library) is
// looked up through the location lists (directory.h) by kind; output files go
// to the out group. Searching never creates or changes a file: candidates are
// tested for existence and access, and the caller opens the path it gets.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "directory.h"
#include "zbltypes.h"

namespace zbl {

// A file name in canonical form: "/" is the only separator (a backslash is a
// separator too), no run of two or more "/", and the characters tab, carriage
// return and line feed written as "/t", "/r" and "/n" (a settings value whose
// escape sequences were processed turns "c:\temp" back into "c:/temp").
// The native form on this platform is the canonical form.
class Z4Filename {
  public:
    // Forms dir "/" name (dir alone when name is null) in canonical form.
    void setname(const char* dir, const char* name);
    // Appends ext to the name.
    void setext(const char* ext);
    // Every name is searched through the lists, never taken as it stands.
    bool isabspath() const { return false; }
    bool isrelpath() const { return false; }

    // The name in native form.
    const std::string& getname() const { return name_; }
    // The part after the last "/" (the whole name without one; empty when the
    // name ends with "/"); with noext, cut at the last "." of that part.
    std::string getonlyfilename(bool noext) const;
    // The directory part up to and including the last "/"; "./" without one.
    std::string getpath() const;

  private:
    std::string name_;
};

// True when a name may be searched: it contains neither ".." nor "~".
bool FileSearchNameAccepted(const char* name);

// Searches a file of a kind (kKindLib, kKindData, kKindHelp, kKindDll, ...).
// Reading (the mode contains "r"): the groups out, home, sys, net in order,
// each entry of the kind's list in order; for each entry the name, then for
// data files the name with ".dat", for libraries the name with ".lib"; the
// first readable file wins. Writing (no "r"): the entries of the out list of
// the kind, the first place where the file can be created or written wins.
// Not found: for help texts and a reading mode, the help page address of the
// name; otherwise nullopt. Names with ".." or "~" are refused (nullopt).
std::optional<std::string> openfile(const Z4DirTable& table, int kind, const char* name,
                                    const char* mode, const char* netAddress = kDefaultNetAddress);
std::optional<std::string> openfile(int kind, const char* name, const char* mode);

// The same search, but the result is the list entry under which the file was
// found (for help texts not found: the help address base, net address and
// "/help").
std::optional<std::string> opendir(const Z4DirTable& table, int kind, const char* name,
                                   const char* mode, const char* netAddress = kDefaultNetAddress);
std::optional<std::string> opendir(int kind, const char* name, const char* mode);

// Opens a data file found by openfile(kKindData, name, mode) in that mode
// (text mode unless the mode holds "b"), or returns null. Installed at
// start-up as the array library's data-file search (zblhooks.h).
std::FILE* SearchDataFile(const char* name, const char* mode);
// Where SearchDataFile looks for name in mode, for the message of a file
// that could not be opened: " - looked in: <folder>, <folder>" (the data
// folders of the groups read for mode, in order), " - no data folder to look
// in", or " - a name with .. or ~ is not looked for"; and when the working
// folder's path is too long to be one of the folders, a note saying so.
// Installed at start-up as the array library's note (zblhooks.h).
std::string DataFileSearchNote(const char* name, const char* mode);
// Removes a data file found by openfile(kKindData, name, "r"): 0 on success,
// -1 when it is not found or cannot be removed.
int removedatafile(const char* name);

// Next number tried for a temporary file: 1 after start-up, afterwards one
// more than the number of the last temporary file made.
extern zbllong tmpnum;

// Creates a new, empty temporary file in the first directory of the out-temp
// list, named "tmp" and the number as a sign and eight digits (tmp+00000001),
// exclusively and with access for the owner only; a name that exists already
// is skipped. Returns the file's name, or nullopt when no out-temp directory
// is configured or the file cannot be created.
std::optional<std::string> xtmpnam(const Z4DirTable& table);
// The same on the process's lists; when the out-temp list is empty or its
// first directory cannot take the file, each of the system's temporary
// folders (z4systemtempdirs: TMPDIR, then /tmp) in turn becomes the out-temp
// list and is tried. When all fail, the list is left as it was, the result
// is nullopt and *tried (when given) names every directory tried, in order.
std::optional<std::string> xtmpnam(std::vector<std::string>* tried = nullptr);
// The same with the given fallback folders in place of the system's.
std::optional<std::string> xtmpnam(const std::vector<std::string>& fallbacks,
                                   std::vector<std::string>* tried);
// The message of a start-up that found no temporary space: every folder
// tried, in order.
std::string NoTemporarySpaceMessage(const std::vector<std::string>& tried);

// For each procedure listed in a loaded library index, the directory to load
// it from on its first call. A directory is handed out once.
class Z4MacroList {
  public:
    static constexpr zbllong kGrowth = 256;

    // Records name's directory; a name recorded already keeps its first
    // directory.
    void insert(const char* name, const char* dir);
    // Removes the entry of name and returns its directory; nullopt when
    // absent.
    std::optional<std::string> getdir(const char* name);
    // The recorded names in byte order (the table itself keeps no order).
    std::vector<std::string> names() const;
    // Occupied entries.
    zbllong length() const { return static_cast<zbllong>(dirs_.size()); }
    // Slots of the table: 256, grown by 256 whenever an entry arrives while
    // all are occupied.
    zbllong size() const { return size_; }

  private:
    std::unordered_map<std::string, std::string> dirs_;
    zbllong size_ = kGrowth;
};

extern Z4MacroList z4ml;

}  // namespace zbl
