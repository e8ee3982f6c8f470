// Settings store: the one process-wide table of named text values.
//
// Start-up fills it with the built-in defaults, reads the settings files into
// it and protects some keys; the printers read their output layout from it;
// scripts read and change unprotected keys. Keys are compared without regard
// to the case of ASCII letters and keep the spelling of their first insertion.
// Entries keep their insertion order and are never removed; a protected entry
// stays protected.
//
// Settings file syntax (load):
//   - blank lines and lines whose first non-blank character is '#' or '!' are
//     ignored; there are no comments after a value;
//   - the key runs from the first non-blank character to the first blank,
//     '=' or ':'; every following blank, '=' and ':' is skipped, so "k=v",
//     "k : v", "k v" and "k:=v" all mean the same;
//   - the value is the rest of the line without trailing blanks, '#', '!',
//     '=' and ':' included; a key alone gets the empty value; a line starting
//     with '=' or ':' sets the empty key;
//   - blanks are space, tab, form feed, CR and LF; lines are read in pieces of
//     at most 1022 characters, each piece parsed as a line of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zbltypes.h"

namespace zbl {

class Properties {
  public:
    // Longest piece of a settings file line that is parsed as one line.
    static constexpr int kMaxLinePiece = 1022;

    Properties() = default;
    // A store holding copies of the n pairs in the given order, unprotected;
    // duplicate keys are stored as they come. Pairs with a null key or value
    // are skipped.
    Properties(zbllong n, const char* const* names, const char* const* values);
    ~Properties() = default;
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Reads a settings file and sets each pair it holds with escape flag 1.
    // A file that cannot be opened leaves the store unchanged, silently.
    void load(const char* path);

    // A copy of the key's value; nullopt when no entry has the key.
    std::optional<std::string> getProperty(const char* key) const;

    // Stores a value. Returns true when it was stored, false when it was refused:
    // null key or value, protected key, or a value for one of the output
    // format keys whose conversions do not fit what the printers pass
    // (see property.cpp). With escape != 0 a NEW entry gets its escape
    // sequences (\t \n \r \\) processed; an existing entry always gets the
    // value exactly as given.
    bool setProperty(const char* key, const char* value, int escape);

    // Marks the key protected, creating it with the empty value when absent.
    void protectProperty(const char* key);

    // Hands one line per entry ("protected  : key=value" or
    // "unprotected: key=value") to the trace log.
    void dump() const;

    zbllong length() const { return static_cast<zbllong>(names_.size()); }
    // Key of entry i in insertion order, the store's own text; null when i is
    // out of range.
    const char* propertyName(zbllong i) const;

  private:
    // Index of the entry with the key, or -1.
    std::ptrdiff_t find(const char* key) const;
    void append(const char* key, std::string value);

    std::vector<std::string> names_;
    std::vector<std::string> values_;
    std::vector<unsigned char> protected_;
    // Entry of each key in lower case (the first entry of a key): lookups
    // take constant time however many keys a settings file holds.
    std::unordered_map<std::string, std::size_t> index_;
};

// The settings store of the process.
extern Properties property;

// True when value may be stored under key as far as the output format keys
// are concerned (any value is fine for other keys).
bool PropertyFormatAccepted(const char* key, const char* value);

}  // namespace zbl
