/*
 * Resolves the ordered directory lists from the settings at start-up and re-reads single lists
 * later. For each slot it handles, initdirectories reads the slot's own setting, tries the
 * fallbacks, expands references with replace and stores the joined text back. A group's home must
 * be finished before its other kinds, because they read the home key from the settings again. The
 * overloads without a table work on the process-wide z4dir and property, the others on what they
 * are given.
 */
#include "directory.h"

#include "filesearch.h"
#include "xctype.h"
#include "z4dir.h"
#include "z4proc.h"

namespace zbl {

Z4DirTable z4dir;

namespace {

// Both tables are indexed by the enum values, so their order must follow Z4Group and Z4Kind. The
// kind words also name the sub-directories that initdirectories appends to a home.
constexpr const char* kGroupWords[kGroupCount] = {"net", "sys", "", "out"};
constexpr const char* kKindWords[kKindCount] = {"home", "lib",  "data", "help",
                                                "dll",  "prog", "temp"};

// The 40 location keys, built once.
const std::array<std::string, kDirSlots>& KeyTable() {
    static const std::array<std::string, kDirSlots> keys = [] {
        std::array<std::string, kDirSlots> k{};
        for (int g = 0; g < kGroupCount; ++g) {
            for (int kind = 0; kind < kKindCount; ++kind) {
                // Group 2 and kind 1 give slot 21 and the key "zbl4lib", as the home group has no
                // word. Slots 7, 8 and 9 of each group keep an empty text.
                k[DirSlot(g, kind)] = std::string("zbl4") + kGroupWords[g] + kKindWords[kind];
            }
        }
        return k;
    }();
    return keys;
}

// A segment ending in ':' that does not split a list value.
bool ColonKeepsSegment(std::string_view segment) {
    // The segment includes its ':', so size 2 means one character before it, whatever that
    // character is. In "c:/a:b" the piece "c:" goes on, while "c:/a:" is split, giving "c:/a" and
    // "b".
    return segment.size() == 2 || segment == "http:" || segment == "file:" || segment == "ftp:" ||
           segment == "server:";
}

}  // namespace

std::vector<std::string> SplitLocationList(std::string_view text) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool split =
            c == ';' || (c == ':' && !ColonKeepsSegment(text.substr(start, i - start + 1)));
        if (split) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when it is empty, so "a;" gives "a" and an empty entry.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string_view LocationKey(int slot) {
    if (slot < 0 || slot >= kDirSlots || slot % 10 >= kKindCount) return {};
    return KeyTable()[slot];
}

int LocationSlot(std::string_view key) {
    for (int slot = 0; slot < kDirSlots; ++slot) {
        // Unused slots are skipped because their key text is empty; an empty key, as from an entry
        // that is only "$", must not match them.
        if (slot % 10 < kKindCount && EqualNoCase(key, KeyTable()[slot])) return slot;
    }
    return -1;
}

void Z4Directory::limit() {
    std::vector<std::string> kept;
    std::size_t joined = 0;
    for (std::string& entry : paths) {
        // An overlong entry is passed over and the search for fitting ones goes on, whereas the
        // first entry that overruns the joined length ends the list, even if a shorter one
        // follows.
        if (entry.size() > kMaxDirEntry) continue;
        // The 1 counts the ';' that getpath puts between entries: "abc" and "defg" make 3 + 1 + 4
        // = 8.
        std::size_t grown = joined + (kept.empty() ? 0 : 1) + entry.size();
        if (grown > kMaxDirList) break;
        joined = grown;
        kept.push_back(std::move(entry));
    }
    paths = std::move(kept);
}

zbllong Z4Directory::getenv(const Properties& store, const char* key, const char* sub) {
    std::optional<std::string> value = key ? store.getProperty(key) : std::nullopt;
    if (!value || value->empty()) {
        paths.clear();
        return 0;
    }
    paths = SplitLocationList(*value);
    if (sub != nullptr) {
        for (std::string& entry : paths) {
            entry += '/';
            entry += sub;
        }
    }
    // Comes after sub is appended, so the limits apply to the complete entries. The count can
    // therefore fall to 0 for a setting with text in it, and start-up then moves on to the next
    // fallback.
    limit();
    return count();
}

zbllong Z4Directory::getpath(const char* text) {
    paths = text ? SplitLocationList(text) : std::vector<std::string>();
    limit();
    return count();
}

zbllong Z4Directory::setsingle(std::string text) {
    paths.clear();
    // The text is not split, so a ';' in it stays inside the one entry.
    paths.push_back(std::move(text));
    limit();
    return count();
}

std::string Z4Directory::getpath() const {
    std::string joined;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) joined += ';';
        joined += paths[i];
    }
    return joined;
}

void replace(Z4DirTable& table, Z4Directory& list) {
    std::vector<std::string> expanded;
    for (std::string& entry : list.paths) {
        int slot = -1;
        if (!entry.empty() && (entry[0] == '$' || entry[0] == '%')) {
            // The whole rest of the entry must be a key: "$zbl4home" is a reference,
            // "$zbl4home/sub" stays as literal text.
            slot = LocationSlot(std::string_view(entry).substr(1));
        }
        if (slot < 0) {
            expanded.push_back(std::move(entry));
            continue;
        }
        const Z4Directory& target = table[static_cast<std::size_t>(slot)];
        // A list that names itself adds nothing; its remaining entries are still handled.
        if (&target == &list) continue;
        // The copied entries are not expanded again, so lists that refer to each other cannot
        // loop. With "/a" and "/b" in zbl4home, "$zbl4home;x" becomes "/a", "/b", "x".
        expanded.insert(expanded.end(), target.paths.begin(), target.paths.end());
    }
    list.paths = std::move(expanded);
    list.limit();
}

Z4DirEnv CurrentDirEnv() {
    Z4DirEnv env;
    env.cwd = getz4cwd();
    if (const char* temp = z4getenv("TEMP")) env.temp = std::string(temp);
    return env;
}

void initdirectories(Properties& store, Z4DirTable& table, const Z4DirEnv& env) {
    tmpnum = 1;

    // Every slot: its own setting first, then the fallbacks in order; the
    // first source that yields at least one entry wins. Then references are
    // expanded and the list is written back under its key.
    auto finish = [&](int slot) {
        Z4Directory& list = table[static_cast<std::size_t>(slot)];
        // Slots are finished in the order net, sys, home, out. A reference to a list that comes
        // later in this order picks up what that list holds at this moment, not its resolved
        // entries.
        replace(table, list);
        std::string key(LocationKey(slot));
        // Must happen before the next slot is handled: fromHome reads the home key from the store
        // and so sees the home with its fallback and references resolved.
        store.setProperty(key.c_str(), list.getpath().c_str(), 0);
    };
    auto own = [&](int slot) {
        std::string key(LocationKey(slot));
        return table[static_cast<std::size_t>(slot)].getenv(store, key.c_str(), nullptr) > 0;
    };
    auto fromHome = [&](int slot, int group) {
        std::string homeKey(LocationKey(DirSlot(group, kKindHome)));
        return table[static_cast<std::size_t>(slot)].getenv(store, homeKey.c_str(),
                                                            kKindWords[slot % 10]) > 0;
    };
    auto single = [&](int slot, const std::string& text) {
        // An unknown base must leave the list empty; setsingle would turn it into one empty entry.
        if (text.empty()) {
            table[static_cast<std::size_t>(slot)].clear();
            return false;
        }
        return table[static_cast<std::size_t>(slot)].setsingle(text) > 0;
    };
    auto under = [](const std::string& base, const char* sub) {
        return base.empty() ? std::string() : base + "/" + sub;
    };
    constexpr int kSearchKinds[] = {kKindLib, kKindData, kKindHelp, kKindDll};
    // The net and home groups: home falls back to base, every search kind to
    // its word under the group's home, then to its word under base.
    auto groupFrom = [&](int group, const std::string& base) {
        int slot = DirSlot(group, kKindHome);
        if (!own(slot)) single(slot, base);
        finish(slot);
        for (int kind : kSearchKinds) {
            slot = DirSlot(group, kind);
            // With no settings and the current directory "/w", the home becomes "/w" and zbl4lib
            // gets "/w/lib" through fromHome. The last fallback counts when the finished home is
            // empty, for instance because its setting only refers to an empty list.
            if (!own(slot) && !fromHome(slot, group)) single(slot, under(base, kKindWords[kind]));
            finish(slot);
        }
    };

    groupFrom(kGroupNet, env.netAddress);
    // Sys group.
    {
        int slot = DirSlot(kGroupSys, kKindHome);
        // This group has no base to fall back to, so without a setting its home stays empty, and
        // its other kinds then depend on their own settings.
        own(slot);
        finish(slot);
        for (int kind : kSearchKinds) {
            slot = DirSlot(kGroupSys, kind);
            if (!own(slot)) fromHome(slot, kGroupSys);
            finish(slot);
        }
    }
    groupFrom(kGroupHome, env.cwd);
    // Out group: data, help, prog and temp.
    for (int kind : {kKindData, kKindHelp, kKindProg}) {
        int slot = DirSlot(kGroupOut, kind);
        // The fallback is the current directory itself without a kind word: for "/w", zbl4outdata
        // becomes "/w" while zbl4data becomes "/w/data".
        if (!own(slot)) single(slot, env.cwd);
        finish(slot);
    }
    {
        int slot = DirSlot(kGroupOut, kKindTemp);
        if (!own(slot)) {
            Z4Directory& list = table[static_cast<std::size_t>(slot)];
            // This getpath overload fills the list and returns its count, so TEMP is split like a
            // setting. If TEMP is unset, empty or yields no entry within the limits, the current
            // directory is used.
            if (!env.temp || list.getpath(env.temp->c_str()) == 0) single(slot, env.cwd);
        }
        finish(slot);
    }
}

void initdirectories() {
    initdirectories(property, z4dir, CurrentDirEnv());
}

bool directoryupdate(const Properties& store, Z4DirTable& table, const char* key) {
    if (key == nullptr) return false;
    int slot = LocationSlot(key);
    if (slot < 0) return false;
    int group = slot / 10;
    int kind = slot % 10;
    if ((group != kGroupHome && group != kGroupOut) || kind == kKindHome) return false;
    // A setting that is now absent or empty clears the list, and the result is still true.
    table[static_cast<std::size_t>(slot)].getenv(store, key, nullptr);
    return true;
}

bool directoryupdate(const char* key) {
    return directoryupdate(property, z4dir, key);
}

std::string getz4cwd(const char* sub) {
    std::string cwd = z4getcwd();
    // Only the directory itself is measured; the length with sub appended is left to the list that
    // takes it.
    if (cwd.empty() || cwd.size() > kMaxCwd) return std::string();
    if (sub != nullptr) {
        cwd += '/';
        cwd += sub;
    }
    return cwd;
}

std::string getz4out(const char* sub) {
    return getz4cwd(sub);
}

}  // namespace zbl
