/*
 * Finds files through the location lists and creates numbered temporary files. Search walks the
 * lists entry by entry; openfile returns the path it found, opendir the list entry, and
 * SearchDataFile opens the path. xtmpnam takes its numbers from the shared counter tmpnum and may
 * redirect the temporary list in z4dir when its folder fails. The lists must be filled, as
 * initdirectories does, before a search can find a file. Z4MacroList stands apart and hands out
 * the directory stored for a name once.
 */
#include "filesearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "z4dir.h"
#include "z4platform.h"
#include "z4tmp.h"

namespace zbl {

// The number xtmpnam tries first. It moves on only when a file has been created, so a failed call
// leaves it as it was; initdirectories sets it back to 1.
zbllong tmpnum = 1;
Z4MacroList z4ml;

void Z4Filename::setname(const char* dir, const char* name) {
    std::string joined = dir ? dir : "";
    if (name != nullptr) {
        joined += '/';
        joined += name;
    }
    name_.clear();
    name_.reserve(joined.size());
    // Tab, return and newline become "/t", "/r" and "/n", which restores a path whose backslash
    // and letter had been read as one escape: "dir", a tab and "emp" give "dir/temp".
    for (char c : joined) {
        const char* put;
        char one[2] = {c, '\0'};
        switch (c) {
            case '\\':
                put = "/";
                break;
            case '\t':
                put = "/t";
                break;
            case '\r':
                put = "/r";
                break;
            case '\n':
                put = "/n";
                break;
            default:
                put = one;
                break;
        }
        for (; *put != '\0'; ++put) {
            // Runs of slashes shrink to one, also across the joint: "a/" and "/b" give "a/b", not
            // "a///b".
            if (*put == '/' && !name_.empty() && name_.back() == '/') continue;
            name_ += *put;
        }
    }
}

void Z4Filename::setext(const char* ext) {
    // Appended as it stands, so ext must bring its own dot and an extension already there stays:
    // "a.x" with ".dat" becomes "a.x.dat".
    if (ext != nullptr) name_ += ext;
}

std::string Z4Filename::getonlyfilename(bool noext) const {
    std::size_t slash = name_.rfind('/');
    std::string part = slash == std::string::npos ? name_ : name_.substr(slash + 1);
    if (noext) {
        // Only the last dot counts: "b.tar.gz" gives "b.tar", and ".ini" gives an empty text.
        std::size_t dot = part.rfind('.');
        if (dot != std::string::npos) part.resize(dot);
    }
    return part;
}

std::string Z4Filename::getpath() const {
    std::size_t slash = name_.rfind('/');
    if (slash == std::string::npos) return "./";
    // The slash is kept, so a name from getonlyfilename can be appended directly; "./" above
    // serves the same purpose.
    return name_.substr(0, slash + 1);
}

bool FileSearchNameAccepted(const char* name) {
    // The test looks for ".." anywhere, so "a..b" is refused as well as "../a". A null name is
    // refused here too, which lets the callers use the name afterwards without another test.
    return name != nullptr && std::strstr(name, "..") == nullptr &&
           std::strchr(name, '~') == nullptr;
}

namespace {

// The output list comes first, so a file there hides one of the same name in the other groups.
// DataFileSearchNote uses the same order for its message.
constexpr int kReadOrder[] = {kGroupOut, kGroupHome, kGroupSys, kGroupNet};

std::string Candidate(const std::string& entry, const char* name, const char* ext) {
    Z4Filename f;
    f.setname(entry.c_str(), name);
    f.setext(ext);
    return f.getname();
}

struct Found {
    std::string path;   // the file found
    std::string entry;  // the list entry it was found under
};

// The search shared by openfile and opendir.
std::optional<Found> Search(const Z4DirTable& table, int kind, const char* name, const char* mode) {
    if (kind < 0 || kind >= kKindCount || mode == nullptr) return std::nullopt;
    if (!FileSearchNameAccepted(name)) return std::nullopt;
    // A mode without 'r', such as "w" or "a", looks only in the output list and takes the name
    // exactly as given. "r+" contains an 'r' and is treated as reading.
    if (std::strchr(mode, 'r') == nullptr) {
        for (const std::string& entry : table[DirSlot(kGroupOut, kind)].paths) {
            std::string path = Candidate(entry, name, nullptr);
            if (z4iswritablefile(path.c_str())) return Found{path, entry};
        }
        return std::nullopt;
    }
    const char* ext = kind == kKindData ? ".dat" : kind == kKindLib ? ".lib" : nullptr;
    for (int group : kReadOrder) {
        for (const std::string& entry : table[DirSlot(group, kind)].paths) {
            std::string path = Candidate(entry, name, nullptr);
            if (z4isreadablefile(path.c_str())) return Found{path, entry};
            // Both forms are tried in one entry before the next entry is looked at: "x.dat" in the
            // first folder wins over a plain "x" in the second.
            if (ext != nullptr) {
                path = Candidate(entry, name, ext);
                if (z4isreadablefile(path.c_str())) return Found{path, entry};
            }
        }
    }
    return std::nullopt;
}

bool HelpFallback(int kind, const char* name, const char* mode) {
    // Search also comes back empty for a refused name, so the name is tested again before it may
    // become part of an address.
    return kind == kKindHelp && mode != nullptr && std::strchr(mode, 'r') != nullptr &&
           FileSearchNameAccepted(name);
}

}  // namespace

std::optional<std::string> openfile(const Z4DirTable& table, int kind, const char* name,
                                    const char* mode, const char* netAddress) {
    if (auto found = Search(table, kind, name, mode)) return std::move(found->path);
    // Joined directly because setname would shrink the "//" of an address to one slash. Nothing
    // checks that the address exists, so reading help gives a result for every accepted name.
    if (HelpFallback(kind, name, mode)) return std::string(netAddress) + "/help/" + name;
    return std::nullopt;
}

std::optional<std::string> openfile(int kind, const char* name, const char* mode) {
    return openfile(z4dir, kind, name, mode);
}

std::optional<std::string> opendir(const Z4DirTable& table, int kind, const char* name,
                                   const char* mode, const char* netAddress) {
    // The entry is returned as the list holds it, without the slash changes that setname makes in
    // the path.
    if (auto found = Search(table, kind, name, mode)) return std::move(found->entry);
    if (HelpFallback(kind, name, mode)) return std::string(netAddress) + "/help";
    return std::nullopt;
}

std::optional<std::string> opendir(int kind, const char* name, const char* mode) {
    return opendir(z4dir, kind, name, mode);
}

std::FILE* SearchDataFile(const char* name, const char* mode) {
    std::optional<std::string> path = openfile(kKindData, name, mode);
    if (!path) return nullptr;
    return z4fopen(path->c_str(), mode);
}

std::string DataFileSearchNote(const char* name, const char* mode) {
    if (!FileSearchNameAccepted(name)) return " - a name with .. or ~ is not looked for";
    std::string folders;
    const bool reading = mode != nullptr && std::strchr(mode, 'r') != nullptr;
    for (int group : kReadOrder) {
        // Mirrors Search: when not reading, only the output list is searched, so only its folders
        // are named. A null mode counts as not reading.
        if (!reading && group != kGroupOut) continue;
        for (const std::string& entry : z4dir[DirSlot(group, kKindData)].paths) {
            folders += folders.empty() ? " - looked in: " : ", ";
            folders += entry.empty() ? "." : entry;
        }
    }
    if (folders.empty()) folders = " - no data folder to look in";
    // Asks z4getcwd directly, because getz4cwd returns an empty text for a path that is too long
    // and the message needs its length.
    const std::string cwd = z4getcwd();
    if (cwd.size() > kMaxCwd)
        folders += "; the working folder's path is too long (" + std::to_string(cwd.size()) +
                   " characters, at most " + std::to_string(kMaxCwd) + ")";
    return folders;
}

int removedatafile(const char* name) {
    // Looks the name up as a read would, so the file removed is the one a read would find: it may
    // have ".dat" added and may lie outside the output folders.
    std::optional<std::string> path = openfile(kKindData, name, "r");
    if (!path) return -1;
    return z4unlink(path->c_str());
}

std::optional<std::string> xtmpnam(const Z4DirTable& table) {
    const Z4Directory& list = table[DirSlot(kGroupOut, kKindTemp)];
    if (list.paths.empty()) return std::nullopt;
    // The counter only reaches 0 after every 32-bit number has been used.
    if (tmpnum == 0) std::exit(1);
    zbllong n = tmpnum;
    for (;;) {
        char base[24];
        // The width of 9 includes the sign: 1 gives "tmp+00000001". After 2147483647 the numbers
        // go on from -2147483648, and that longest name needs 15 of the 24 bytes with its
        // terminator.
        std::snprintf(base, sizeof base, "tmp%+09d", static_cast<int>(n));
        std::string path = Candidate(list.paths.front(), base, nullptr);
        // The file is created and not just named, and a number that already exists leads to the
        // next one. Other failures end the call, as a new number would not cure them.
        switch (z4createexclusive(path.c_str())) {
            case Z4CreateResult::kCreated:
                tmpnum = static_cast<zbllong>(static_cast<zblulong>(n) + 1U);
                return path;
            case Z4CreateResult::kFailed:
                return std::nullopt;
            case Z4CreateResult::kExists:
                break;
        }
        // Counted in unsigned arithmetic because signed overflow is undefined. Reaching 0 means
        // that the numbers have run out, and the process ends rather than start over.
        n = static_cast<zbllong>(static_cast<zblulong>(n) + 1U);
        if (n == 0) std::exit(1);
    }
}

std::optional<std::string> xtmpnam(std::vector<std::string>* tried) {
    return xtmpnam(z4systemtempdirs(), tried);
}

std::optional<std::string> xtmpnam(const std::vector<std::string>& fallbacks,
                                   std::vector<std::string>* tried) {
    if (std::optional<std::string> name = xtmpnam(z4dir)) return name;
    // The folder the settings name (by default the working folder) may not
    // take files, as a read-only one does not: a system temporary folder
    // then takes them, for this file and every later one.
    Z4Directory& list = z4dir[DirSlot(kGroupOut, kKindTemp)];
    // Saved because setsingle below overwrites the list, which must come back if no fallback
    // works.
    std::vector<std::string> configured = list.paths;
    std::vector<std::string> names;
    // xtmpnam uses only the first entry, so that is the one folder tried so far. Having it in
    // names keeps a fallback equal to it from being tried twice.
    if (!configured.empty()) names.push_back(configured.front());
    for (const std::string& system : fallbacks) {
        if (std::find(names.begin(), names.end(), system) != names.end()) continue;
        names.push_back(system);
        // On success the list is left like this, which is what sends later files to the same
        // folder. A folder name beyond the limits leaves the list empty, and the loop goes on to
        // the next.
        list.setsingle(system);
        if (std::optional<std::string> name = xtmpnam(z4dir)) return name;
    }
    list.paths = std::move(configured);
    // Filled only when everything failed, with the configured folder first;
    // NoTemporarySpaceMessage can turn it into text.
    if (tried != nullptr) *tried = std::move(names);
    return std::nullopt;
}

std::string NoTemporarySpaceMessage(const std::vector<std::string>& tried) {
    std::string places;
    for (const std::string& dir : tried) places += (places.empty() ? "" : ", ") + dir;
    return "No temporary space found in " + places + " - check Zorbel.ini";
}

void Z4MacroList::insert(const char* name, const char* dir) {
    if (name == nullptr || dir == nullptr) return;
    // The first directory stored for a name stays until getdir takes it out; a second insert
    // before that changes nothing.
    if (dirs_.count(name) != 0) return;
    // Comparing before adding keeps size_ from passing INT32_MAX. The entry below is stored
    // whether or not size_ grew.
    if (length() >= size_ && size_ <= INT32_MAX - kGrowth) size_ += kGrowth;
    dirs_.emplace(name, dir);
}

std::optional<std::string> Z4MacroList::getdir(const char* name) {
    if (name == nullptr) return std::nullopt;
    auto it = dirs_.find(name);
    if (it == dirs_.end()) return std::nullopt;
    // The text is moved out before the erase destroys the entry. A second call for the same name
    // finds nothing, and insert accepts the name again.
    std::string dir = std::move(it->second);
    dirs_.erase(it);
    return dir;
}

std::vector<std::string> Z4MacroList::names() const {
    std::vector<std::string> out;
    out.reserve(dirs_.size());
    for (const auto& entry : dirs_) out.push_back(entry.first);
    // Sorted so that the result does not depend on the order in which dirs_ is walked.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace zbl
