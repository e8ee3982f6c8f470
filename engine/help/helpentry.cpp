/*
 * Holds what one converter run shares: the entries sorted by NameLess, the keyword index, a lookup
 * table by name and the log. InsertEntry takes ownership of entries, while InsertKeyword and
 * FindByName deal in plain pointers to them, which are valid only until DeleteAll. Inserting an
 * entry marks the lookup table stale, and the next FindByName rebuilds it. Log messages pass
 * through Print, which holds back a heading until a later message decides whether it is written.
 */
#include "helpentry.h"

#include <algorithm>
#include <cstring>

#include "xctype.h"
#include "z4dir.h"
#include "z4tmp.h"

namespace zbl::help {

namespace {

bool IsAlnum(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

bool EndsWithNoCase(std::string_view path, std::string_view ext) {
    // The size test comes first because substr would throw on a start position wrapped below zero.
    return path.size() >= ext.size() && EqualNoCase(path.substr(path.size() - ext.size()), ext);
}

}  // namespace

// Walks both texts until a position decides. "ab_c" sorts before "abc" because '_' is not
// alphanumeric, "a" before "a1" because its end is not either, and "Sin" and "sin" are equal,
// neither being less.
bool NameLess(std::string_view a, std::string_view b) {
    for (std::size_t i = 0;; ++i) {
        // The end of a text counts as a character that is not alphanumeric.
        const char ca = i < a.size() ? a[i] : '\0';
        const char cb = i < b.size() ? b[i] : '\0';
        const bool aa = IsAlnum(ca);
        const bool ab = IsAlnum(cb);
        if (aa && !ab) return false;
        if (!aa && ab) return true;
        if (aa && ab) {
            const char la = LowerAscii(ca);
            const char lb = LowerAscii(cb);
            if (la != lb) return la < lb;
        } else if (ca != cb) {
            // The cast fixes the order where plain char is unsigned: byte 0xE4 counts as -28 and
            // sorts before a space.
            return static_cast<signed char>(ca) < static_cast<signed char>(cb);
        }
        if (i >= a.size() || i >= b.size()) return false;
    }
}

std::string name2number(std::string_view s) {
    std::string out = "0";
    out += s;
    return out;
}

bool ismacro(std::string_view path) {
    return EndsWithNoCase(path, ".zbl");
}

bool ishelp2(std::string_view path) {
    return EndsWithNoCase(path, ".hlp2");
}

HelpDates CurrentHelpDates() {
    // Day, month and year stay 0, which makes Today ask the clock.
    HelpDates d;
    d.buildDate = __DATE__;
    return d;
}

HelpRun::HelpRun() : dates(CurrentHelpDates()) {}

HelpRun::~HelpRun() {
    CloseLog();
}

bool HelpRun::InsertEntry(std::unique_ptr<HelpEntry> entry) {
    if (entry == nullptr || !entry->name) return false;
    const std::string& name = *entry->name;
    // The list is kept in name order, so the first entry whose name does not
    // sort before the new one is found by bisection.
    auto at = std::partition_point(
        entries_.begin(), entries_.end(),
        [&](const std::unique_ptr<HelpEntry>& e) { return NameLess(*e->name, name); });
    entries_.insert(at, std::move(entry));
    // The new entry may now be the first of its name, so a table built earlier could give the
    // wrong one.
    indexValid_ = false;
    return true;
}

HelpEntry* HelpRun::FindByName(std::string_view name) const {
    if (!indexValid_) {
        index_.clear();
        // emplace leaves an existing key alone, so among equal names the earliest in the list is
        // found. The match is case-sensitive, unlike the sorting.
        for (const auto& e : entries_) index_.emplace(*e->name, e.get());  // the first one stays
        indexValid_ = true;
    }
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : it->second;
}

void HelpRun::InsertKeyword(std::string_view name, HelpEntry* entry) {
    auto at = std::partition_point(keywords_.begin(), keywords_.end(),
                                   [&](const HelpKeyword& k) { return NameLess(k.name, name); });
    // "Matrix" followed by "matrix" gives one node named "Matrix" with two objects; the entry is
    // appended without a check for duplicates.
    if (at != keywords_.end() && EqualNoCase(at->name, name)) {
        at->objects.push_back(entry);
        return;
    }
    HelpKeyword k;
    k.name = std::string(name);
    k.objects.push_back(entry);
    keywords_.insert(at, std::move(k));
}

void HelpRun::DeleteAll() {
    keywords_.clear();
    entries_.clear();
    index_.clear();
    indexValid_ = false;
}

bool HelpRun::OpenLog(const char* path) {
    CloseLog();
    log_ = z4fcreate(path);
    return log_ != nullptr;
}

bool HelpRun::CloseLog() {
    if (log_ == nullptr) return false;
    std::fflush(log_);
    std::fclose(log_);
    // Cleared so that a second call, such as the destructor's, does not close the file twice.
    log_ = nullptr;
    return true;
}

// Level 1 "A", level 1 "B", then level 0 "C" writes "B" and "C": a newer heading replaces a
// pending one, so headings with no message under them never reach the log.
void HelpRun::Print(int level, std::string_view msg) {
    if (level != 1 && heading_) {
        if (level == 0 && log_ != nullptr) std::fwrite(heading_->data(), 1, heading_->size(), log_);
        heading_.reset();
    }
    if (level == 1) {
        heading_ = std::string(msg);
    } else if (log_ != nullptr) {
        std::fwrite(msg.data(), 1, msg.size(), log_);
    }
    // Flushed after each call so that a run ending abruptly still leaves its last messages in the
    // file.
    if (log_ != nullptr) std::fflush(log_);
}

void HelpRun::NotWritten(std::string_view msg) {
    if (!msg.empty()) Print(0, msg);
    ++notWritten_;
}

void HelpRun::Today(int* day, int* month, int* year) const {
    // One nonzero field makes all three fixed: a day of 5 alone gives month 0 and year 0.
    if (dates.day != 0 || dates.month != 0 || dates.year != 0) {
        *day = dates.day;
        *month = dates.month;
        *year = dates.year;
        return;
    }
    z4date(day, month, year);
}

}  // namespace zbl::help
