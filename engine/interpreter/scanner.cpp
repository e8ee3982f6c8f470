#include "scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostic.h"
#include "membudget.h"
#include "operators.h"
#include "xctype.h"
#include "zblerror.h"
#include "zblassert.h"
#include "z4dir.h"
#include "runswitches.h"
#include "z4textfile.h"

namespace zbl {

TokenValue scanValue{};

namespace {

// Character classes of the scanner's dispatch.
enum CharClass : std::uint8_t {
    kOther,  // UNKNOWNINPUT
    kBlank,
    kLetter,
    kDigit,
    kLineFeed,
    kLineBreak,  // carriage return, backslash: a line end of their own
    kSemicolon,
    kSlash,
    kStar,
    kQuote,
    kUnderscore,
    kHash,
    kPoint,
    kOperator,  // the first character of an operator in kOperators
    kSelf,      // ( ) [ ] } , : the character's own code
    kLBrace,
};

constexpr std::size_t kOperatorCount = std::size(kOperators);

// The entries of kOperators whose spelling starts with one character.
struct OperatorGroup {
    std::uint8_t begin = 0;
    std::uint8_t end = 0;
};

constexpr std::array<OperatorGroup, 256> MakeOperatorGroups() {
    std::array<OperatorGroup, 256> g{};
    for (std::size_t i = 0; i < kOperatorCount; ++i) {
        OperatorGroup& e = g[static_cast<unsigned char>(kOperators[i].text[0])];
        if (e.begin == e.end) e.begin = static_cast<std::uint8_t>(i);
        e.end = static_cast<std::uint8_t>(i + 1);
    }
    return g;
}
constexpr std::array<OperatorGroup, 256> kOperatorGroups = MakeOperatorGroups();

// The table's order is what longest-match relies on: groups are contiguous
// and no spelling is preceded by a shorter one of its group.
constexpr bool OperatorTableOrdered() {
    for (std::size_t i = 0; i < kOperatorCount; ++i) {
        const OperatorGroup g = kOperatorGroups[static_cast<unsigned char>(kOperators[i].text[0])];
        if (i < g.begin || i >= g.end) return false;
        if (i > g.begin && kOperators[i - 1].text.size() < kOperators[i].text.size()) return false;
    }
    return true;
}
static_assert(OperatorTableOrdered(), "kOperators: group by first character, longest first");

// The longest operator at s (before end), or null.
[[gnu::always_inline]] inline const Operator* MatchOperator(const char* s, const char* end) {
    const OperatorGroup g = kOperatorGroups[static_cast<unsigned char>(*s)];
    const std::size_t room = static_cast<std::size_t>(end - s);
    for (std::size_t i = g.begin; i < g.end; ++i) {
        const std::string_view t = kOperators[i].text;
        if (t.size() > room) continue;
        std::size_t k = 1;
        while (k < t.size() && s[k] == t[k]) ++k;
        if (k == t.size()) return &kOperators[i];
    }
    return nullptr;
}

constexpr std::array<std::uint8_t, 256> MakeClassTable() {
    std::array<std::uint8_t, 256> t{};
    for (const Operator& o : kOperators) t[static_cast<unsigned char>(o.text[0])] = kOperator;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
    t[' '] = t['\t'] = kBlank;
    t['\n'] = kLineFeed;
    t['\r'] = t['\\'] = kLineBreak;
    t[';'] = kSemicolon;
    t['/'] = kSlash;
    t['*'] = kStar;
    t['"'] = kQuote;
    t['_'] = kUnderscore;
    t['#'] = kHash;
    t['.'] = kPoint;
    // "&" alone is no operator: only "&&" is.
    for (unsigned char c : {'(', ')', '[', ']', '}', ','}) t[c] = kSelf;
    t['{'] = kLBrace;
    return t;
}
constexpr std::array<std::uint8_t, 256> kClass = MakeClassTable();

constexpr std::array<bool, 256> MakeAlnumTable() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = kClass[c] == kLetter || kClass[c] == kDigit;
    return t;
}
constexpr std::array<bool, 256> kAlnum = MakeAlnumTable();

inline bool IsLetter(char c) {
    return kClass[static_cast<unsigned char>(c)] == kLetter;
}

// A word of up to eight characters packed into one integer (first character
// in the low byte); words hold no zero byte, so equal packs are equal words.
constexpr std::uint64_t Pack(const char* w, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint64_t{static_cast<unsigned char>(w[i])} << (8 * i);
    return v;
}
constexpr std::uint64_t Pack(const char* w) {
    std::size_t n = 0;
    while (w[n] != '\0') ++n;
    return Pack(w, n);
}

struct Keyword {
    std::uint64_t packed;
    int type;
};
// Keywords in all lower and all upper case, and the words that end the
// process (lower case only).
constexpr Keyword kKeywords[] = {
    {Pack("proc"), tok::kXProc},      {Pack("PROC"), tok::kXProc},
    {Pack("endp"), tok::kEndp},       {Pack("ENDP"), tok::kEndp},
    {Pack("while"), tok::kWhile},     {Pack("WHILE"), tok::kWhile},
    {Pack("endo"), tok::kEndo},       {Pack("ENDO"), tok::kEndo},
    {Pack("do"), tok::kRepeat},       {Pack("DO"), tok::kRepeat},
    {Pack("repeat"), tok::kRepeat},   {Pack("REPEAT"), tok::kRepeat},
    {Pack("until"), tok::kUntil},     {Pack("UNTIL"), tok::kUntil},
    {Pack("if"), tok::kIf},           {Pack("IF"), tok::kIf},
    {Pack("else"), tok::kElse},       {Pack("ELSE"), tok::kElse},
    {Pack("endif"), tok::kEndIf},     {Pack("ENDIF"), tok::kEndIf},
    {Pack("switch"), tok::kSwitch},   {Pack("SWITCH"), tok::kSwitch},
    {Pack("case"), tok::kCase},       {Pack("CASE"), tok::kCase},
    {Pack("break"), tok::kBreak},     {Pack("BREAK"), tok::kBreak},
    {Pack("default"), tok::kDefault}, {Pack("DEFAULT"), tok::kDefault},
    {Pack("endsw"), tok::kEndsw},     {Pack("ENDSW"), tok::kEndsw},
    {Pack("quit"), kQuitWord},        {Pack("bye"), kQuitWord},
};

constexpr std::array<bool, 256> MakeKeywordStartTable() {
    std::array<bool, 256> t{};
    for (const char* k : {"proc", "endp", "while", "do", "repeat", "until", "if", "switch", "case",
                          "break", "default", "quit", "bye"}) {
        t[static_cast<unsigned char>(k[0])] = true;
        t[static_cast<unsigned char>(k[0] - 'a' + 'A')] = true;
    }
    return t;
}
constexpr std::array<bool, 256> kKeywordStart = MakeKeywordStartTable();

// The token of a keyword (kQuitWord for quit and bye), or 0 for a name, for
// a word of n characters whose packed form is given. Keywords are all lower
// or all upper case; any other spelling is a name, and so are quit and bye
// in upper case.
//
// The keywords lie in a table of 64 slots addressed by first character, last
// character and length; the formula gives every spelling a slot of its own
// (checked at compile time), so one comparison decides.
constexpr std::size_t KeywordSlot(unsigned char first, unsigned char last, std::size_t n) {
    return (first * 8u + last * 23u + n) & 63u;
}

struct KeywordSlots {
    std::array<Keyword, 64> slot{};
    bool collisionFree = true;
};

constexpr KeywordSlots MakeKeywordSlots() {
    KeywordSlots t;
    for (const Keyword& k : kKeywords) {
        std::size_t n = 0;
        while (n < 8 && ((k.packed >> (8 * n)) & 0xFF) != 0) ++n;
        const auto first = static_cast<unsigned char>(k.packed & 0xFF);
        const auto last = static_cast<unsigned char>(k.packed >> (8 * (n - 1)));
        Keyword& s = t.slot[KeywordSlot(first, last, n)];
        if (s.packed != 0) t.collisionFree = false;
        s = k;
    }
    return t;
}
constexpr KeywordSlots kKeywordSlots = MakeKeywordSlots();
static_assert(kKeywordSlots.collisionFree, "KeywordSlot: two keywords share a slot");

inline int KeywordType(char first, std::size_t n, std::uint64_t packed) {
    if (n < 2 || n > 7 || !kKeywordStart[static_cast<unsigned char>(first)]) return 0;
    const auto last = static_cast<unsigned char>(packed >> (8 * (n - 1)));
    const Keyword& k = kKeywordSlots.slot[KeywordSlot(static_cast<unsigned char>(first), last, n)];
    return k.packed == packed ? k.type : 0;
}

// Exact powers of ten (every one up to 1e22 is a double without rounding).
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal conversion of a well-formed literal (digits, an optional point
// and digits, an optional exponent), rounded to nearest like strtod. The
// common short literals take the exact path: an integer mantissa below 2^53
// times or divided by an exact power of ten is one correctly rounded
// operation. Everything else goes to the library's conversion.
double ConvertNumber(const char* s, const char* e) {
    std::uint64_t mantissa = 0;
    int digits = 0;  // significant digits taken into the mantissa
    int scale = 0;   // power of ten to apply
    bool exact = true;
    const char* p = s;
    for (; p < e && IsAsciiDigit(*p); ++p) {
        if (mantissa == 0 && *p == '0') continue;
        if (++digits > 19) exact = false;
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    if (p < e && *p == '.') {
        for (++p; p < e && IsAsciiDigit(*p); ++p) {
            --scale;
            if (mantissa == 0 && *p == '0') continue;
            if (++digits > 19) exact = false;
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        }
    }
    if (p < e) {  // exponent
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        int exponent = 0;
        for (; p < e; ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        scale += negative ? -exponent : exponent;
    }
    if (exact) {
        if (mantissa == 0) return 0.0;
        if (mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
            double m = static_cast<double>(mantissa);
            return scale < 0 ? m / kPow10[-scale] : m * kPow10[scale];
        }
    }
    double value = 0.0;
    auto result = std::from_chars(s, e, value, std::chars_format::general);
    if (result.ec == std::errc()) return value;
    // Beyond the double range: strtod gives the infinity or the zero.
    std::string copy(s, e);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

void Scanner::Reset(std::string_view text) {
    Flush(p_);
    p_ = text.data();
    end_ = text.data() + text.size();
    lineStart_ = true;
    // A new input records nothing until its first "proc".
    mtp = IdleRecorder();
    seen_ = mtp;
    feeding_ = nullptr;
    feedFrom_ = p_;
}

void Scanner::Switch(const char* s) {
    Flush(s);
    seen_ = mtp;
    feeding_ = mtp != nullptr && mtp->recording ? mtp : nullptr;
}

void Scanner::Flush(const char* at) {
    if (feeding_ != nullptr && at > feedFrom_)
        feeding_->AppendText(std::string_view(feedFrom_, static_cast<std::size_t>(at - feedFrom_)));
    feedFrom_ = at;
}

int Scanner::Word(const char* s, TokenValue& value) {
    const char* q = s + 1;
    while (q < end_ && kAlnum[static_cast<unsigned char>(*q)]) ++q;
    p_ = q;
    const std::size_t n = static_cast<std::size_t>(q - s);
    std::uint64_t packed = 0;
    if (n <= 8) {
        if (std::endian::native == std::endian::little && end_ - s >= 8) {
            std::memcpy(&packed, s, 8);
            if (n < 8) packed &= (std::uint64_t{1} << (8 * n)) - 1;
        } else {
            packed = Pack(s, n);
        }
    }
    if (int type = KeywordType(*s, n, packed)) {
        if (type == kQuitWord) return kQuitWord;
        if (type == tok::kXProc) {
            // A new recorder takes the definition's text from here on.
            auto recorder = std::make_unique<MacroText>(MacroText::kDefaultSize);
            recorder->SetNewText();
            recorder->recording = 1;
            mtp = recorder.get();
            value.recorder = recorder.get();
            recorders_.push_back(std::move(recorder));
        }
        Record(s);
        if (type == tok::kEndp && mtp != nullptr) {
            // The recorded text ends with "endp".
            Flush(p_);
            mtp->recording = 0;
            feeding_ = nullptr;
        }
        return type;
    }
    Record(s);
    value.text = n <= 8 ? InternShortText(std::string_view(s, n), packed)
                        : InternText(std::string_view(s, n));
    return tok::kNewString;
}

int Scanner::Number(const char* s, TokenValue& value) {
    const char* q = s;
    while (q < end_ && IsAsciiDigit(*q)) ++q;
    if (q + 1 < end_ && *q == '.' && IsAsciiDigit(q[1])) {
        q += 2;
        while (q < end_ && IsAsciiDigit(*q)) ++q;
    }
    if (q + 1 < end_ && (*q == 'e' || *q == 'E')) {
        const char* x = q + 1;
        if (x + 1 < end_ && (*x == '+' || *x == '-')) ++x;
        if (x < end_ && IsAsciiDigit(*x)) {
            while (x < end_ && IsAsciiDigit(*x)) ++x;
            q = x;
        }
    }
    p_ = q;
    value.number = ConvertNumber(s, q);
    return tok::kConstant;
}

[[gnu::always_inline]] inline bool Scanner::Blanks(const char* s, bool atLineStart, int& type) {
    const char* q = s + 1;
    while (q < end_ && (*q == ' ' || *q == '\t')) ++q;
    if (q < end_ && *q == '{') {
        p_ = q + 1;
        type = tok::kAssignBracket;
        return true;
    }
    if (atLineStart && q < end_ && *q == ';') {
        const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(end_ - q));
        if (nl != nullptr) {
            p_ = static_cast<const char*>(nl) + 1;
            type = tok::kComment;
            return true;
        }
    }
    p_ = q;
    Record(s);
    lineStart_ = false;
    return false;
}

inline int Scanner::Semicolon(const char* s, bool atLineStart, TokenValue& value) {
    const void* nl = std::memchr(s, '\n', static_cast<std::size_t>(end_ - s));
    if (nl == nullptr) return Unknown(s, value);
    p_ = static_cast<const char*>(nl) + 1;
    return atLineStart ? tok::kComment : tok::kNewline;
}

inline int Scanner::Comment(const char* s, TokenValue& value) {
    const char c1 = s + 1 < end_ ? s[1] : '\0';
    if (*s == '/' && c1 == '*') {
        p_ = s + 2;
        return tok::kComBegin;
    }
    if (*s == '*' && c1 == '/') {
        p_ = s + 2;
        return tok::kComEnd;
    }
    if (*s == '/' && c1 == '/') {
        const void* nl = std::memchr(s, '\n', static_cast<std::size_t>(end_ - s));
        if (nl != nullptr) {
            p_ = static_cast<const char*>(nl) + 1;
            return tok::kNewline;
        }
    }
    return OperatorAt(s, value);
}

int Scanner::Quoted(const char* s, TokenValue& value) {
    const void* close =
        s + 1 < end_ ? std::memchr(s + 1, '"', static_cast<std::size_t>(end_ - s - 1)) : nullptr;
    if (close == nullptr) return Unknown(s, value);
    const char* c = static_cast<const char*>(close);
    p_ = c + 1;
    stringLineFeeds_ = static_cast<std::size_t>(std::count(s + 1, c, '\n'));
    value.text = InternText(std::string_view(s + 1, c - s - 1));
    return tok::kStrConst;
}

int Scanner::Reference(const char* s, TokenValue& value) {
    if (s + 1 >= end_ || !IsLetter(s[1])) return Unknown(s, value);
    const char* q = s + 2;
    while (q < end_ && kAlnum[static_cast<unsigned char>(*q)]) ++q;
    p_ = q;
    value.text = InternText(std::string_view(s + 1, q - s - 1));
    return tok::kRefMac;
}

[[gnu::always_inline]] inline int Scanner::OperatorAt(const char* s, TokenValue& value) {
    const Operator* op = MatchOperator(s, end_);
    if (op == nullptr) return Unknown(s, value);
    p_ = s + op->text.size();
    value.code = op->code;
    return op->type;
}

int Scanner::Unknown(const char* s, TokenValue& value) {
    p_ = s + 1;
    value.text = InternText(std::string_view(s, 1));
    return tok::kUnknownInput;
}

int Scanner::Next(TokenValue& value) {
    for (;;) {
        value.bits = 0;
        if (p_ >= end_) {
            // Every match ends inside the input, so the last one ends at its
            // end; a match that ran past it read beside the text. The whole
            // input is scanned before any of it runs, so this is caught
            // before a token is used.
            ZBL_ASSERT(p_ == end_);
            // All text is with its recorder: the scanner keeps no hold on it.
            Flush(p_);
            feeding_ = nullptr;
            return tok::kEnd;
        }
        const char* s = p_;
        const bool atLineStart = lineStart_;
        int type;
        // One dispatch on the first character; each kind of token has its
        // match function.
        switch (kClass[static_cast<unsigned char>(*s)]) {
            case kBlank:
                if (!Blanks(s, atLineStart, type)) continue;
                break;
            case kLetter:
                // Words record themselves (a "proc" starts a recorder first).
                type = Word(s, value);
                if (type != kQuitWord) lineStart_ = false;
                return type;
            case kDigit:
                type = Number(s, value);
                break;
            case kLineFeed:
            case kLineBreak:
                p_ = s + 1;
                type = tok::kNewline;
                break;
            case kSemicolon:
                type = Semicolon(s, atLineStart, value);
                break;
            case kSlash:
            case kStar:
                type = Comment(s, value);
                break;
            case kQuote:
                type = Quoted(s, value);
                break;
            case kUnderscore:
                type = Reference(s, value);
                break;
            case kHash:
                p_ = s + 1;
                value.text = InternText("##");
                type = tok::kNewString;
                break;
            case kPoint:
                // A number such as ".5", else an element-wise operator or DOT.
                type = s + 1 < end_ && IsAsciiDigit(s[1]) ? Number(s, value) : OperatorAt(s, value);
                break;
            case kOperator:
                type = OperatorAt(s, value);
                break;
            case kSelf:
                p_ = s + 1;
                type = static_cast<unsigned char>(*s);
                break;
            case kLBrace:
                p_ = s + 1;
                type = atLineStart ? tok::kAssignBracket : tok::kLBrace;
                break;
            default:  // kOther
                type = Unknown(s, value);
                break;
        }
        Record(s);
        lineStart_ = p_[-1] == '\n';
        return type;
    }
}

// ---- The process's scanner ----

namespace {

struct ProcessInput {
    std::string text;  // the input, owned
    Scanner scanner;
};

ProcessInput& TheScanner() {
    // Never destroyed: the scanner may be used until the process ends.
    static ProcessInput* instance = new ProcessInput;
    return *instance;
}

// A UTF-8 byte-order mark that an editor put at the start of a script is no
// part of its text.
void DropByteOrderMark(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

}  // namespace

Scanner& ProcessScanner() {
    return TheScanner().scanner;
}

bool yyrestart(std::FILE* file) {
    ProcessInput& ps = TheScanner();
    ps.scanner.Flush();
    ps.text.clear();
    // A script file's text is asked of the budget (its reserve included) at
    // its size and one chunk of the reader, and read into one block of that.
    if (file != nullptr) {
        const long at = std::ftell(file);
        if (at >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            std::fseek(file, at, SEEK_SET);
            const auto bytes =
                static_cast<std::uint64_t>(std::max(end - at, 0L)) + Z4TextReader::kBlockSize + 1;
            if (!ScriptBlockFitsBudget(bytes)) {
                globalError.Set(kErrNoMemory, "no memory for the script text");
                std::string().swap(ps.text);
                ps.scanner.Reset(ps.text);
                return false;
            }
            ps.text.reserve(bytes);
        }
    }
    // A text cut short by a failed read is not scanned at all: it could end
    // in the middle of a statement.
    const bool read = file == nullptr || z4textread(file, ps.text);
    if (!read) ps.text.clear();
    DropByteOrderMark(ps.text);
    ps.scanner.Reset(ps.text);
    return read;
}

void ScanFromText(std::string_view text) {
    ProcessInput& ps = TheScanner();
    ps.scanner.Flush();
    ps.text.assign(text);
    DropByteOrderMark(ps.text);
    ps.scanner.Reset(ps.text);
}

void ScanFromOwnedText(std::string&& text) {
    ProcessInput& ps = TheScanner();
    ps.scanner.Flush();
    ps.text = std::move(text);
    DropByteOrderMark(ps.text);
    ps.scanner.Reset(ps.text);
}

std::vector<std::unique_ptr<MacroText>> TakeScannedRecorders() {
    return TheScanner().scanner.TakeRecorders();
}

void ExitZbl(int code) {
    WriteDiagnostic("ExitZbl ...\n");
    if (!zbl4parsefile.empty()) z4unlink(zbl4parsefile.c_str());
    std::exit(code);
}

}  // namespace zbl
