#include "property.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "initxa.h"
#include "xctype.h"
#include "xthreads.h"
#include "z4textfile.h"
#include "zblhooks.h"
#include "zformat.h"

namespace zbl {

Properties property;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool IsKeySeparator(char c) {
    return IsBlank(c) || c == '=' || c == ':';
}

// The setting "maxthreads" as the worker pool's cap: its leading number, 0
// when it has none.
int MaxThreadsSetting() {
    const std::optional<std::string> setting = property.getProperty("maxthreads");
    if (!setting) return 0;
    const long v = std::strtol(setting->c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, 0, INT_MAX));
}

// The pool reads its cap from this store wherever the store is linked in.
[[maybe_unused]] const bool threadCapInstalled = (threadCapHook = &MaxThreadsSetting, true);

}  // namespace

// The printers format their output with these settings and pass a fixed list
// of arguments; since scripts may change the settings, a value is stored only
// when its conversions match exactly what its printer passes (never %n, no
// '*' width that is not passed).
bool PropertyFormatAccepted(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return false;
    using A = FmtArg;
    // Head line, formatted with the object's name.
    if (EqualNoCase(key, "outheadline")) return FormatAccepts(value, {A::String});
    // Row label: the row number, optionally after the label width.
    if (EqualNoCase(key, "outlineno")) {
        return FormatAccepts(value, {A::StarInt, A::Int}) || FormatAccepts(value, {A::Int});
    }
    // Layer line: the six 1-based positions of the layer in dimensions 2 to 7.
    if (EqualNoCase(key, "outlayerline")) {
        return FormatAccepts(value, {A::Int, A::Int, A::Int, A::Int, A::Int, A::Int});
    }
    // One number element.
    if (EqualNoCase(key, "outputformat")) return FormatAccepts(value, {A::Double});
    // One text element.
    if (EqualNoCase(key, "outputstringformat")) return FormatAccepts(value, {A::String});
    return true;
}

Properties::Properties(zbllong n, const char* const* names, const char* const* values) {
    if (n <= 0 || names == nullptr || values == nullptr) return;
    for (zbllong i = 0; i < n; ++i) {
        if (names[i] != nullptr && values[i] != nullptr) append(names[i], values[i]);
    }
}

std::ptrdiff_t Properties::find(const char* key) const {
    const auto it = index_.find(LowerAscii(key));
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

void Properties::append(const char* key, std::string value) {
    index_.emplace(LowerAscii(key), names_.size());
    names_.emplace_back(key);
    values_.push_back(std::move(value));
    protected_.push_back(0);
}

void Properties::load(const char* path) {
    Z4TextReader in;
    if (!in.open(path)) return;
    char line[kMaxLinePiece + 2];
    while (in.gets(line, kMaxLinePiece + 1) != nullptr) {
        const char* p = line;
        while (IsBlank(*p)) ++p;
        if (*p == '\0' || *p == '#' || *p == '!') continue;
        const char* keyStart = p;
        while (*p != '\0' && !IsKeySeparator(*p)) ++p;
        const std::string key(keyStart, p);
        while (*p != '\0' && IsKeySeparator(*p)) ++p;
        const char* valueStart = p;
        const char* valueEnd = p + std::strlen(p);
        while (valueEnd > valueStart && IsBlank(valueEnd[-1])) --valueEnd;
        setProperty(key.c_str(), std::string(valueStart, valueEnd).c_str(), 1);
    }
}

std::optional<std::string> Properties::getProperty(const char* key) const {
    if (key == nullptr) return std::nullopt;
    const std::ptrdiff_t i = find(key);
    if (i < 0) return std::nullopt;
    return values_[static_cast<std::size_t>(i)];
}

bool Properties::setProperty(const char* key, const char* value, int escape) {
    if (key == nullptr || value == nullptr) return false;
    const std::ptrdiff_t i = find(key);
    if (i >= 0) {
        const auto at = static_cast<std::size_t>(i);
        if (protected_[at]) return false;
        // An existing entry takes the value exactly as given: the escape flag
        // applies to new entries only. So the same settings file line stores
        // a tab for "\t" under a key that has no default yet, but the two
        // characters backslash and t under a key that already exists. This
        // asymmetry is deliberate and kept, since settings files rely on it.
        if (!PropertyFormatAccepted(key, value)) return false;
        values_[at] = value;
        return true;
    }
    std::string stored(value);
    if (escape != 0) makefmtstring(stored);
    if (!PropertyFormatAccepted(key, stored.c_str())) return false;
    append(key, std::move(stored));
    return true;
}

void Properties::protectProperty(const char* key) {
    if (key == nullptr) return;
    std::ptrdiff_t i = find(key);
    if (i < 0) {
        append(key, std::string());
        i = static_cast<std::ptrdiff_t>(names_.size()) - 1;
    }
    protected_[static_cast<std::size_t>(i)] = 1;
}

void Properties::dump() const {
    std::string line;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        line.assign(protected_[i] ? "protected  : " : "unprotected: ");
        line.append(names_[i]).append("=").append(values_[i]).append("\r\n");
        logt(line.c_str());
    }
}

const char* Properties::propertyName(zbllong i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= names_.size()) return nullptr;
    return names_[static_cast<std::size_t>(i)].c_str();
}

}  // namespace zbl
