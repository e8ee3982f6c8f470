/*
 * Turns the user's print settings into the head line, row labels and layer lines of a printed
 * table. The TableLayout constructor reads every setting once and checks the head, label and layer
 * texts against the arguments they will be formatted with. It keeps a flag or argument count
 * beside each of them, and the Append methods consult it to choose between formatting and copying.
 * A setting changed after construction therefore does not affect a print already under way.
 */
#include "xprint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "property.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

// Built-in defaults, for a setting that is absent from the store.
constexpr const char* kDefaultHead = "\r\nContents of %s\r\n\r\n";
constexpr const char* kDefaultLabel = "[%*li,] ";
constexpr const char* kDefaultLayer = "[,,%li,%li,%li,%li,%li,%li]\r\n";
constexpr const char* kDefaultElement = "% 8.5g";
constexpr const char* kDefaultLimit = "2048";

// The fallback replaces only an absent setting; one stored as an empty text is returned empty.
std::string Setting(const char* key, const char* fallback) {
    std::optional<std::string> value = property.getProperty(key);
    return value ? std::move(*value) : std::string(fallback);
}

// The element limit: the leading decimal integer of the text (blanks and a
// sign allowed before it); 0, a negative value or no digits mean no limit.
std::int64_t ParseLimit(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // When no digits are found, strtoll leaves end at the start of the text. So "12abc" gives 12,
    // while "abc" and "-5" give 0.
    if (end == text.c_str() || v <= 0) return 0;
    return v;  // saturated to LLONG_MAX on overflow: larger than any array
}

}  // namespace

namespace detail {
void ReportUnprintable(const char* text) {
    globalError.Set(kErrArray, text);
}
}  // namespace detail

std::string PrintRefusalNote(const char* name) {
    std::string note = "printing ";
    note += name != nullptr ? name : "unnamed object";
    note += ": no memory for the printed text";
    return note;
}

// Counts divisions by ten: 2048 goes to 204, 20, 2 and gives 4. Zero and negative values skip the
// loop and give 1.
int LabelWidth(std::int64_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

TableLayout::TableLayout() {
    using A = FmtArg;
    const std::string head = Setting("outheadline", kDefaultHead);
    if (auto f = CheckFormat(head.c_str(), {A::String})) {
        head_ = std::move(*f);
        headOk_ = true;
    } else {
        head_ = head;
    }

    // The row label gets the label width only when the setting holds an
    // asterisk.
    const std::string label = Setting("outlineno", kDefaultLabel);
    // An asterisk anywhere in the text selects the two-argument check, and labelArgs_ must record
    // the same choice because AppendRowLabel passes its arguments by it.
    const bool star = label.find('*') != std::string::npos;
    std::optional<std::string> f = star ? CheckFormat(label.c_str(), {A::StarInt, A::Int})
                                        : CheckFormat(label.c_str(), {A::Int});
    if (f) {
        label_ = std::move(*f);
        labelArgs_ = star ? 2 : 1;
    } else {
        label_ = label;
        labelArgs_ = 0;
    }

    const std::string layer = Setting("outlayerline", kDefaultLayer);
    if (auto g = CheckFormat(layer.c_str(), {A::Int, A::Int, A::Int, A::Int, A::Int, A::Int})) {
        layer_ = std::move(*g);
        layerOk_ = true;
    } else {
        layer_ = layer;
    }

    elementFormat_ = Setting("outputformat", kDefaultElement);
    limit_ = ParseLimit(Setting("outmaxdata", kDefaultLimit));
}

void TableLayout::AppendHead(std::string& out, const char* name) const {
    if (!headOk_) {
        out += head_;
        return;
    }
    out += StrPrintf(head_.c_str(), name != nullptr ? name : "unnamed object");
}

void TableLayout::AppendRowLabel(std::string& out, zbllong row, int width) const {
    switch (labelArgs_) {
        case 2:
            // The asterisk consumes an int and %li a long; variadic arguments are not converted to
            // fit the format, hence the cast.
            out += StrPrintf(label_.c_str(), width, static_cast<long>(row));
            break;
        case 1:
            out += StrPrintf(label_.c_str(), static_cast<long>(row));
            break;
        default:
            out += label_;
            break;
    }
}

void TableLayout::AppendLayerLine(std::string& out, const ZblIndex& p) const {
    if (!layerOk_) {
        out += layer_;
        return;
    }
    // Positions count from 0, so layer coordinate 0 prints as 1. Widening to long comes first,
    // giving %li its exact type.
    out += StrPrintf(layer_.c_str(), long{p(2)} + 1, long{p(3)} + 1, long{p(4)} + 1, long{p(5)} + 1,
                     long{p(6)} + 1, long{p(7)} + 1);
}

}  // namespace zbl
