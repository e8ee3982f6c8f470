// Location keys and directory lists.
//
// The engine finds scripts, libraries of procedures, data files, help texts
// and external libraries, and places its output and temporary files, through
// ordered lists of directories (or addresses): one list for each of four
// groups (net, sys, home, out) and seven kinds (home, lib, data, help, dll,
// prog, temp). Settings keys name the lists: "zbl4", the group word (none for
// the home group) and the kind word, for example zbl4nethome, zbl4lib and
// zbl4outtemp. At start-up initdirectories resolves every list with its
// fallbacks, expands references between lists ("$zbl4home" or "%ZBL4HOME"
// stands for the entries of that list) and writes each resolved list back
// into the settings, joined by ";". A script that changes one of the
// changeable keys makes it take effect through directoryupdate.
//
// A list value is split at ";" always and at ":" unless the piece so far is
// "http:", "file:", "ftp:" or "server:" (with case) or a drive letter such as
// "c:". Empty pieces are entries too.
//
// Limits: an entry (with a sub-directory appended) and the current directory
// hold at most the system's longest path (PATH_MAX - 1 characters), the
// joined text of one list at most 16 such paths. An entry that is too long is
// dropped from its list, as are the entries after the last one whose joined
// text still fits; a current directory that is too long counts as unknown, so
// no list falls back to it (the message of a data file not found says so).
#pragma once

#include <climits>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "zbltypes.h"

namespace zbl {

// Location groups; file search reads them in the order out, home, sys, net.
enum Z4Group : int { kGroupNet = 0, kGroupSys = 1, kGroupHome = 2, kGroupOut = 3 };
inline constexpr int kGroupCount = 4;

// Location kinds.
enum Z4Kind : int {
    kKindHome = 0,
    kKindLib = 1,
    kKindData = 2,
    kKindHelp = 3,
    kKindDll = 4,
    kKindProg = 5,
    kKindTemp = 6
};
inline constexpr int kKindCount = 7;

// Slot of a list in the table: group * 10 + kind (slots 7, 8, 9 of each group
// are never used).
inline constexpr int kDirSlots = 40;
constexpr int DirSlot(int group, int kind) {
    return group * 10 + kind;
}

inline constexpr std::size_t kMaxDirEntry = PATH_MAX - 1;
inline constexpr std::size_t kMaxDirList = 16 * PATH_MAX - 1;
inline constexpr std::size_t kMaxCwd = PATH_MAX - 1;

// Address that the net group falls back to when no setting names one.
inline constexpr const char kDefaultNetAddress[] = "http://zorbel.invalid/zbl4";

// Splits a list value by the split rules above.
std::vector<std::string> SplitLocationList(std::string_view text);

// The location key of a slot ("zbl4nethome", "zbl4lib", ...; lower case), or
// an empty view for an unused slot.
std::string_view LocationKey(int slot);
// Slot of a location key, compared without regard to case; -1 for any other
// text.
int LocationSlot(std::string_view key);

// One location list.
class Z4Directory {
  public:
    std::vector<std::string> paths;

    zbllong count() const { return static_cast<zbllong>(paths.size()); }
    void clear() { paths.clear(); }

    // Reads the setting key: absent or empty empties the list and returns 0;
    // otherwise the value is split and every piece, followed by "/" and sub
    // when sub is given, becomes an entry. Returns the new count.
    zbllong getenv(const Properties& store, const char* key, const char* sub);
    // The same split of a given text, without a sub-directory (0 and an
    // empty list for a null or empty text).
    zbllong getpath(const char* text);
    // Makes the list the one entry text (subject to the limits).
    zbllong setsingle(std::string text);
    // All entries joined by ";".
    std::string getpath() const;

    // Drops entries beyond the limits (see the file comment).
    void limit();
};

using Z4DirTable = std::array<Z4Directory, kDirSlots>;

// The process's location lists.
extern Z4DirTable z4dir;

// Expands the references in list, an element of table: every entry that is
// "$" or "%" followed by one of the 28 location keys (any case) is replaced
// by copies of that key's list, as it stands; a reference to list itself, or
// to a list that is still empty, vanishes. Other entries stay, in order.
void replace(Z4DirTable& table, Z4Directory& list);

// What the start-up resolution reads besides the settings.
struct Z4DirEnv {
    std::string cwd;                  // current directory; empty when unknown
    std::optional<std::string> temp;  // the environment variable TEMP
    std::string netAddress = kDefaultNetAddress;
};
// The environment of this process.
Z4DirEnv CurrentDirEnv();

// Start-up resolution of all lists from the settings (and resets the
// temporary-name counter to 1). Each resolved list is written back to the
// settings under its lower-case key, joined by ";", without escape
// processing.
void initdirectories(Properties& store, Z4DirTable& table, const Z4DirEnv& env);
void initdirectories();

// Re-reads one list after its setting changed. Only the changeable keys of
// the home and out groups (zbl4lib ... zbl4temp, zbl4outlib ... zbl4outtemp,
// not zbl4home or zbl4outhome) take effect; there is no fallback, no
// reference expansion and no write-back. Returns true when a list was read.
bool directoryupdate(const Properties& store, Z4DirTable& table, const char* key);
bool directoryupdate(const char* key);

// The current directory followed, when sub is given, by "/" and sub; an
// empty text when the current directory is unknown or longer than kMaxCwd.
std::string getz4cwd(const char* sub = nullptr);
// The default output directory: the same as getz4cwd.
std::string getz4out(const char* sub = nullptr);

}  // namespace zbl
