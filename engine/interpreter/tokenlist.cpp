#include "tokenlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <utility>

#include "diag.h"
#include "diagnostic.h"
#include "growasking.h"
#include "membudget.h"
#include "scanner.h"
#include "stmtcache.h"
#include "xinterrupt.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zformat.h"

namespace zbl {

BoundRecordAccess boundRecords;

// ---- Interned texts ----

namespace {

// Process-wide table of token texts: every distinct text is stored once,
// zero-terminated, in large blocks that are never freed, and found again by
// an open-addressing hash table.
class NameTable {
  public:
    const char* Intern(std::string_view text) {
        if (text.size() <= 8) return InternShort(text, PackText(text));
        return Find(text, LongHash(text));
    }

    // Texts of at most eight characters: the packed text with its length
    // is a unique key, and its hash (a bijective mix of the key) is equal
    // for two such texts exactly when the texts are equal.
    const char* InternShort(std::string_view text, std::uint64_t packed) {
        const std::uint64_t key =
            text.size() < 8 ? packed | (std::uint64_t{text.size()} << 56) : packed;
        return Find(text, Mix(key));
    }

    std::size_t count() const { return count_; }
    // True once a text was refused for the memory budget; clears the mark.
    bool TakeRefusal() { return std::exchange(refused_, false); }

    // A build's new texts: Mark notes the table as it stands, Commit keeps
    // what came since, Rollback gives it all back (the texts' blocks, the
    // table's growth and its entries), so that a refused build holds
    // nothing. Nothing may use a text of the build after its rollback.
    void Mark() {
        mark_ = State{blocks_.size(), current_, used_, count_, slots_.size()};
        added_.clear();
        marking_ = true;
    }
    void Commit() {
        marking_ = false;
        std::vector<Slot>().swap(added_);
    }
    void Rollback() {
        if (!marking_) return;
        marking_ = false;
        if (slots_.size() == mark_.slots) {
            // Entries cleared newest first leave every older probe chain as
            // it was before they came.
            const std::size_t mask = slots_.size() - 1;
            for (auto a = added_.rbegin(); a != added_.rend(); ++a) {
                std::size_t i = a->hash & mask;
                while (slots_[i].text != a->text) i = (i + 1) & mask;
                slots_[i] = Slot{0, nullptr, 0};
            }
        } else {
            RebuildWithoutAdded();
        }
        std::vector<Slot>().swap(added_);
        blocks_.resize(mark_.blocks);
        current_ = mark_.current;
        used_ = mark_.used;
        count_ = mark_.count;
    }

  private:
    struct Slot {
        std::uint64_t hash;
        const char* text;
        std::size_t length;
    };
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
    // Texts above this length get a block of their own.
    static constexpr std::size_t kLongText = 1024;

    const char* Find(std::string_view text, std::uint64_t h) {
        const bool shortText = text.size() <= 8;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.text == nullptr) break;
            if (slot.hash == h && slot.length == text.size() &&
                (shortText || std::memcmp(slot.text, text.data(), text.size()) == 0))
                return slot.text;
        }
        // A new text takes memory for good: beyond the memory budget it is
        // handed back stored but not entered (the build that asked is
        // refused), so the table never grows past the budget. Held like
        // data, it stays out of the script reserve.
        const bool grow = 2 * (count_ + 1) > slots_.size();
        const std::uint64_t room = text.size() + 1 + (grow ? 2 * slots_.size() * sizeof(Slot) : 0);
        if (!BlockFitsBudget(room)) {
            refused_ = true;
            return Store(text);
        }
        const char* stored = Store(text);
        // Stopped while growing: stored but not entered, as a refused text;
        // only a build asks, and an interrupted build keeps none of its tokens.
        if (grow && !Grow()) return stored;
        mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i].text != nullptr) i = (i + 1) & mask;
        slots_[i] = Slot{h, stored, text.size()};
        ++count_;
        if (marking_) added_.push_back(slots_[i]);
        return stored;
    }

    static std::uint64_t PackText(std::string_view text) {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < text.size() && i < 8; ++i)
            w |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        return w;
    }

    // A bijective mix of 64 bits.
    static std::uint64_t Mix(std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x;
    }

    static std::uint64_t LongHash(std::string_view text) {
        std::uint64_t h = 0xcbf29ce484222325ULL ^ text.size();
        const char* p = text.data();
        std::size_t n = text.size();
        while (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0x100000001b3ULL;
            h ^= h >> 29;
            p += 8;
            n -= 8;
        }
        h ^= PackText(std::string_view(p, n));
        return Mix(h);
    }

    const char* Store(std::string_view text) {
        const std::size_t need = text.size() + 1;
        char* at;
        if (need > kLongText) {
            blocks_.push_back(std::make_unique<char[]>(need));
            at = blocks_.back().get();
        } else {
            // A first text with a block of its own leaves no current block.
            if (current_ == nullptr || used_ + need > kBlockSize) {
                blocks_.push_back(std::make_unique<char[]>(kBlockSize));
                current_ = blocks_.back().get();
                used_ = 0;
            }
            at = current_ + used_;
            used_ += need;
        }
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\0';
        return at;
    }

    // The table at twice its slots. During a build (a file of 10^6
    // procedures brings 10^6 names, whose table takes 0.1-0.2 s to rehash)
    // the slots are made and moved a stop block at a time with a question of
    // the interrupt between blocks; false, with the table as it was, when
    // the interrupt stopped it. Outside a build it always finishes: a name
    // interned then must be entered, since names are compared by pointer.
    bool Grow() {
        const StopTest stop = marking_ && interruptDeferred == 0 ? InterruptStop() : StopTest();
        std::vector<Slot> grown;
        if (!AssignAsking(grown, static_cast<std::int64_t>(slots_.size() * 2), stop,
                          Slot{0, nullptr, 0}))
            return false;
        const std::size_t mask = grown.size() - 1;
        const auto k = static_cast<std::size_t>(kStopBlock);
        for (std::size_t lo = 0; lo < slots_.size(); lo += k) {
            if (lo > 0 && stop()) return false;
            const std::size_t hi = std::min(slots_.size(), lo + k);
            for (std::size_t j = lo; j < hi; ++j) {
                const Slot& s = slots_[j];
                if (s.text == nullptr) continue;
                std::size_t i = s.hash & mask;
                while (grown[i].text != nullptr) i = (i + 1) & mask;
                grown[i] = s;
            }
        }
        grown.swap(slots_);
        return true;
    }

    // The table at its marked size without the entries added since the mark
    // (a table that grew since the mark: its entries moved).
    void RebuildWithoutAdded() {
        std::vector<const char*> added;
        added.reserve(added_.size());
        for (const Slot& a : added_) added.push_back(a.text);
        std::sort(added.begin(), added.end());
        std::vector<Slot> kept(mark_.slots, Slot{0, nullptr, 0});
        const std::size_t mask = kept.size() - 1;
        for (const Slot& s : slots_) {
            if (s.text == nullptr || std::binary_search(added.begin(), added.end(), s.text))
                continue;
            std::size_t i = s.hash & mask;
            while (kept[i].text != nullptr) i = (i + 1) & mask;
            kept[i] = s;
        }
        kept.swap(slots_);
    }

    struct State {
        std::size_t blocks = 0;
        char* current = nullptr;
        std::size_t used = 0;
        std::size_t count = 0;
        std::size_t slots = 0;
    };

    std::vector<Slot> slots_ = std::vector<Slot>(1024, Slot{0, nullptr, 0});
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* current_ = nullptr;  // block that takes the next short text
    std::size_t used_ = 0;     // characters used in it
    bool refused_ = false;     // a text was refused for the memory budget
    bool marking_ = false;     // a build's texts are being noted
    State mark_;               // the table at the mark
    std::vector<Slot> added_;  // entries made since the mark, oldest first
};

NameTable& Names() {
    // Never destroyed: texts stay valid for every static destructor too.
    static NameTable* table = new NameTable;
    return *table;
}

}  // namespace

const char* InternText(std::string_view text) {
    return Names().Intern(text);
}

const char* InternShortText(std::string_view text, std::uint64_t packed) {
    return Names().InternShort(text, packed);
}

// ---- The cursor ----

namespace {

Vector<TokenElement>* NewTokenVector() {
    return new Vector<TokenElement>();  // room 64, growth 256; traces its construction
}

void TraceCursor(const char* what, const GlobalList* list) {
    if (vmkdebug) WriteDiagnosticF("Glbl:\t%s\t%p\t\n", what, static_cast<const void*>(list));
}

}  // namespace

GlobalList::GlobalList() : pos(0), jump(0), tokens(NewTokenVector()) {
    TraceCursor("construct", this);
}

GlobalList::GlobalList(const Vector<TokenElement>* v) : pos(0), jump(0), tokens(NewTokenVector()) {
    if (v != nullptr) *tokens = *v;
    TraceCursor("construct", this);
}

GlobalList::GlobalList(const GlobalList& other)
    : pos(other.pos), jump(other.jump), tokens(NewTokenVector()) {
    *tokens = *other.tokens;
    TraceCursor("construct", this);
}

GlobalList& GlobalList::operator=(const GlobalList& other) {
    if (this != &other) {
        pos = other.pos;
        jump = other.jump;
        *tokens = *other.tokens;
        statementCache.reset();
    }
    return *this;
}

GlobalList::~GlobalList() {
    TraceCursor("destruct", this);
    delete tokens;
}

void GlobalList::Clear() {
    tokens->count = 0;
    pos = 0;
    jump = 0;
    recorders_.clear();
    statementCache.reset();
}

zbllong GlobalList::CurrentLine() {
    if (tokens->count == 0) return 0;
    if (pos >= tokens->count) pos = tokens->count - 1;
    if (pos < 0) return 0;
    return tokens->data[pos].line;
}

void GlobalList::TakeVector(Vector<TokenElement>* v,
                            std::vector<std::unique_ptr<MacroText>> recorders) {
    if (v == tokens) return;
    delete tokens;
    tokens = v;
    recorders_ = std::move(recorders);
    statementCache.reset();
}

namespace {

const char* OrEmpty(const char* s) {
    return s != nullptr ? s : "";
}

const char* VariableName(const Variable* v) {
    return boundRecords.variableName ? OrEmpty(boundRecords.variableName(v)) : "";
}
const char* FunctionName(const Function* f) {
    return boundRecords.functionName ? OrEmpty(boundRecords.functionName(f)) : "";
}
const char* MacroName(const Macro* m) {
    return boundRecords.macroName ? OrEmpty(boundRecords.macroName(m)) : "";
}

// How an operator code is shown in an error context.
const char* OperatorText(zbllong code) {
    static constexpr const char* kForms[] = {"+", "-",  "*",  "/",  "*",  "==", "<",
                                             ">", "<=", ">=", "&&", "||", "!=", ":",
                                             "|", "~",  "'",  "*",  "^",  "!",  "%"};
    if (code < opc::kFirst || code > opc::kLast) return "#internal error: Please report##";
    return kForms[code - opc::kFirst];
}

std::string NumberText(double d) {
    if (d != d) return "NaN";
    if (d == std::numeric_limits<double>::infinity()) return "Inf";
    if (d == -std::numeric_limits<double>::infinity()) return "-Inf";
    return StrPrintf("%g", d);
}

}  // namespace

std::string GlobalList::GetCurrentToken() const {
    std::string context = "... ";
    const zbllong first = std::max<zbllong>(pos - 2, 0);
    for (zbllong i = first; i < pos && i < tokens->count; ++i) {
        const TokenElement& t = tokens->data[i];
        switch (t.type) {
            case tok::kVariable:
                context += "Variable ";
                context += VariableName(t.value.variable);
                context += ' ';
                break;
            case tok::kConstant:
                context += NumberText(t.value.number);
                break;
            case tok::kNewString:
                // An unbound name says it all: no further pieces, no dots.
                return std::string("unknown object ") + OrEmpty(t.value.text) + " ";
            case tok::kFunction:
                context += "Function ";
                context += FunctionName(t.value.function);
                context += ' ';
                break;
            case tok::kMacro:
                context += "Macro ";
                context += MacroName(t.value.macro);
                context += ' ';
                break;
            default:
                if (tok::IsOperator(t.type)) context += OperatorText(t.value.code);
                break;
        }
    }
    context += " ...";
    return context;
}

namespace {

// parselist lives for the whole process and is never destroyed.
GlobalList& MakeParseList() {
    static GlobalList* list = new GlobalList;
    return *list;
}

// The line of the statement that runs: an error found once the parser has
// read a statement's line end (the reduction of the whole statement) names
// the statement's line, not that of the token after the line end. A compiled
// statement runs with the cursor on its own first token.
// The line of a text being read, while a ReadingLineScope lives.
const zbllong* readingLine = nullptr;

zbllong ParseListLine() {
    if (readingLine != nullptr) return *readingLine;
    GlobalList& list = parselist;
    const zbllong before = list.pos - 1;
    if (!parselistAtCompiledStatement && before >= 0 && before < list.tokens->count) {
        const TokenElement& t = list.tokens->data[before];
        if (t.type == tok::kNop || t.type == tok::kNewline) return t.line;
    }
    return list.CurrentLine();
}

}  // namespace

GlobalList& parselist = MakeParseList();
bool parselistAtCompiledStatement = false;

void InstallTokenListHooks() {
    currentLineHook = ParseListLine;
}

ReadingLineScope::ReadingLineScope(const zbllong* line) noexcept : saved_(readingLine) {
    readingLine = line;
}

ReadingLineScope::~ReadingLineScope() {
    readingLine = saved_;
}

// ---- Builders ----

namespace {

// Error 2013 for a balance left open at the end of line L.
void CheckBalance(std::int64_t balance, zbllong line, const char* one_open, const char* many_open,
                  const char* one_shut, const char* many_shut) {
    if (balance == 0 || globalError.isSet) return;
    std::string text;
    const long long l = line;
    if (balance == 1) {
        text = StrPrintf(one_open, l);
    } else if (balance > 1) {
        text = StrPrintf(many_open, static_cast<long long>(balance), l);
    } else if (balance == -1) {
        text = StrPrintf(one_shut, l);
    } else {
        text = StrPrintf(many_shut, static_cast<long long>(-balance), l);
    }
    globalError.SetAtLine(kErrPlain, text.c_str(), line);
}

void NextLine(zbllong& line, zbllong lines = 1) {
    line = line < std::numeric_limits<zbllong>::max() - lines ? line + lines
                                                              : std::numeric_limits<zbllong>::max();
}

// The builder collects tokens in a buffer that keeps its room from one build
// to the next (up to kKeptRoom tokens), so that building a long input neither
// regrows nor clears blocks; the finished vector gets one block of exactly
// the tokens.
constexpr std::size_t kKeptRoom = std::size_t{1} << 20;

std::vector<TokenElement>& BuildBuffer() {
    static std::vector<TokenElement>* buffer = new std::vector<TokenElement>;
    return *buffer;
}

// Gives the buffer twice its room, copying its tokens a block at a time and
// asking the interrupt between blocks: the buffer of a file of millions of
// lines holds hundreds of megabytes, and one copy of it took most of a
// second. False, with the interrupt taken and the buffer as it was, when an
// interrupt came.
// True when an interrupt stops a copy of tokens: asked between its blocks,
// except while an interrupt is deferred (a change that must finish).
bool CopyStopped() {
    return interruptDeferred == 0 && CheckInterrupt();
}

// to[0..n) = from[0..n), a stop block at a time with a question before every
// block but the first; false when it stopped the copy.
bool CopyTokensAsking(TokenElement* to, const TokenElement* from, std::int64_t n) {
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (lo > 0 && CopyStopped()) return false;
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        std::memcpy(to + lo, from + lo, static_cast<std::size_t>(hi - lo) * sizeof(TokenElement));
    }
    return true;
}

bool GrowBuffer(std::vector<TokenElement>& buffer) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::vector<TokenElement> grown;
    // The room the budget was asked for (twice the tokens and one more).
    grown.reserve((buffer.size() + 1) * 2);
    for (std::size_t at = 0; at < buffer.size(); at += kBlock) {
        if (CheckInterrupt()) return false;
        const std::size_t end = std::min(buffer.size(), at + kBlock);
        grown.insert(grown.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at),
                     buffer.begin() + static_cast<std::ptrdiff_t>(end));
    }
    buffer.swap(grown);
    return true;
}

// A text too large for the memory budget: error 1, and no token but the end
// is kept, so that nothing of the text runs.
void RefuseBuild(std::vector<TokenElement>& buffer) {
    globalError.Set(kErrNoMemory, "no memory for the script text");
    std::vector<TokenElement>().swap(buffer);
    Names().TakeRefusal();
    Names().Rollback();
}

// Makes v hold exactly the given tokens.
// Copies the n tokens of a block by block into v's block, asking the
// interrupt before every block but the first (a copy of 10^7 tokens first
// touches a quarter of a gigabyte). False when an interrupt stopped it:
// then v holds the last token alone (the build's closing end token).
bool FillVector(Vector<TokenElement>* v, const std::vector<TokenElement>& tokens) {
    const std::size_t n = tokens.size();
    if (n > static_cast<std::size_t>(v->capacity)) {
        if (n > static_cast<std::size_t>(std::numeric_limits<zbllong>::max())) {
            WriteDiagnostic("FatalError Vector: too many elements\n");
            std::exit(1);
        }
        // Every element of the block is written at once below.
        TokenElement* block = new TokenElement[n];
        delete[] v->data;
        v->data = block;
        v->capacity = static_cast<zbllong>(n);
    }
    if (!CopyTokensAsking(v->data, tokens.data(), static_cast<std::int64_t>(n))) {
        v->data[0] = tokens.back();
        v->count = 1;
        return false;
    }
    v->count = static_cast<zbllong>(n);
    return true;
}

// Lines of the text that the token the scanner returned last ends: one for
// a line feed, carriage return or comment, none for a backslash (it only
// ends a statement), and a string's line feeds between its quotes.
zbllong LinesEnded(const Scanner& scanner, int type) {
    if (type == tok::kComment) return 1;
    if (type == tok::kNewline) return scanner.LastWasStatementBreak() ? 0 : 1;
    if (type == tok::kStrConst) {
        const std::size_t n = scanner.LineFeedsInLastString();
        return n < static_cast<std::size_t>(std::numeric_limits<zbllong>::max())
                   ? static_cast<zbllong>(n)
                   : std::numeric_limits<zbllong>::max();
    }
    return 0;
}

// An error of the build itself, at a line of the text being built: the
// parser's cursor, which locates every other error, does not stand in this
// text yet.
void SetBuildError(zbllong code, zbllong line) {
    globalError.Set(code, "missing", CurrentMacro, line);
}

// Reads a block comment, nested ones included, past its end: nothing of it
// is kept, its lines are counted. False, with the error at the line where
// the comment opens, when the input (or the build at endToken) ends inside
// it.
bool SkipBlockComment(Scanner& scanner, int endToken, zbllong& line) {
    const zbllong opened = line;
    int depth = 1;
    while (depth > 0) {
        const int inner = NextToken(scanner, scanValue);
        if (inner == endToken || inner == tok::kEnd) {
            SetBuildError(kErrCommentClose, opened);
            return false;
        }
        if (inner == tok::kComBegin) ++depth;
        if (inner == tok::kComEnd) --depth;
        NextLine(line, LinesEnded(scanner, inner));
    }
    return true;
}

// At a line end: moves the line count on and checks that the line closed
// its parentheses and brackets.
void EndLine(Scanner& scanner, int type, zbllong& line, std::int64_t& parens,
             std::int64_t& brackets) {
    const zbllong ended = line;
    NextLine(line, LinesEnded(scanner, type));
    CheckBalance(parens, ended, "one parenthesis ( not closed. Line %lld\n",
                 "%lld parentheses ( not closed. Line %lld\n",
                 "one parenthesis ) unmatched. Line %lld\n",
                 "%lld parentheses ) unmatched. Line %lld\n");
    CheckBalance(brackets, ended, "one bracket [ not closed. Line %lld\n",
                 "%lld brackets [ not closed. Line %lld\n", "one bracket ] unmatched. Line %lld\n",
                 "%lld brackets ] unmatched. Line %lld\n");
}

// What the build does with a token it scanned.
enum class TokenStep { kKeep, kSkip, kStop };

// The build's counts across tokens: the line, the open parentheses and
// brackets of the line, and whether a procedure's definition is open.
struct BuildCounts {
    zbllong line = 1;
    std::int64_t parens = 0;
    std::int64_t brackets = 0;
    bool inDefinition = false;
};

// Counts the scanned token t into c and says whether the build keeps it,
// skips it (comments) or stops (the input ended inside a comment).
TokenStep CountToken(Scanner& scanner, int endToken, BuildCounts& c, TokenElement& t) {
    switch (t.type) {
        case tok::kLParen:
            ++c.parens;
            break;
        case tok::kRParen:
            --c.parens;
            break;
        case tok::kLBracket:
            ++c.brackets;
            break;
        case tok::kRBracket:
            --c.brackets;
            break;
        case tok::kNewline:
            EndLine(scanner, t.type, c.line, c.parens, c.brackets);
            if (c.inDefinition) t.type = tok::kNop;
            break;
        case tok::kComment:
            NextLine(c.line);
            return TokenStep::kSkip;
        case tok::kStrConst:
            // The string is on the line where it starts (t has it); what
            // follows it, after the lines it runs over.
            NextLine(c.line, LinesEnded(scanner, t.type));
            break;
        case tok::kComBegin:
            return SkipBlockComment(scanner, endToken, c.line) ? TokenStep::kSkip
                                                               : TokenStep::kStop;
        case tok::kComEnd:
            SetBuildError(kErrCommentOpen, c.line);
            return TokenStep::kSkip;
        case tok::kXProc:
            c.inDefinition = true;
            break;
        case tok::kEndp:
            c.inDefinition = false;
            break;
        default:
            break;
    }
    return TokenStep::kKeep;
}

// Appends t to the build's buffer. The tokens and the new names of a text
// are held memory like any other: false (the build refused, nothing kept)
// when a growth of the buffer or a new name passes the memory budget.
bool KeepToken(std::vector<TokenElement>& buffer, const TokenElement& t) {
    if ((buffer.size() == buffer.capacity() &&
         !ScriptBlockFitsBudget((buffer.size() + 1) * 2 * sizeof(TokenElement))) ||
        Names().TakeRefusal()) {
        RefuseBuild(buffer);
        return false;
    }
    if (buffer.size() == buffer.capacity() && !GrowBuffer(buffer)) return false;
    buffer.push_back(t);
    return true;
}

}  // namespace

void BuildTokenList(GlobalList* list, int endToken) {
    Vector<TokenElement>* v = NewTokenVector();
    std::vector<TokenElement>& buffer = BuildBuffer();
    buffer.clear();
    Names().TakeRefusal();
    Names().Mark();
    BuildCounts counts;
    mtp = IdleRecorder();
    Scanner& scanner = ProcessScanner();
    // An interrupt or a refused block while the text is read names the line
    // being read.
    const ReadingLineScope reading(&counts.line);

    for (;;) {
        // A long text (a file of a million procedures) is read token by
        // token: an interrupt ends the list here, with its error recorded.
        if (CheckInterrupt()) break;
        const int type = NextToken(scanner, scanValue);
        TokenElement t{scanValue, type, counts.line};
        const TokenStep step = CountToken(scanner, endToken, counts, t);
        if (step == TokenStep::kSkip) continue;
        if (step == TokenStep::kStop || !KeepToken(buffer, t)) break;
        // The scanner's end of input ends the build whatever end was asked.
        if (type == endToken || type == tok::kEnd) break;
    }
    // An interrupted build's tokens never run (its caller ends on the
    // interrupt): only the end is kept, so that the stop costs no copy of
    // the tokens read (10^7 for a file of a million procedures).
    if (globalError.isSet && globalError.code == kErrInterrupt) buffer.clear();
    if (!ScriptBlockFitsBudget((buffer.size() + 1) * sizeof(TokenElement))) RefuseBuild(buffer);
    buffer.push_back(TokenElement{TokenValue{}, tok::kEnd, counts.line});
    Names().Commit();
    // An interrupt during the copy leaves the end token alone, as one
    // during the read does.
    FillVector(v, buffer);
    if (buffer.capacity() > kKeptRoom) std::vector<TokenElement>().swap(buffer);
    // No recorder outlives the build as the current one.
    mtp = IdleRecorder();
    list->TakeVector(v, TakeScannedRecorders());
}

bool AppendTokenAsking(Vector<TokenElement>& v, const TokenElement& t) {
    if (v.count == v.capacity) {
        if (v.capacity > std::numeric_limits<zbllong>::max() / 2) {
            WriteDiagnostic("FatalError Vector: too many elements\n");
            std::exit(1);
        }
        const zbllong grown = std::max<zbllong>(2 * v.capacity, 64);
        // Left unwritten here: the copy below touches the block a stop block
        // at a time.
        std::unique_ptr<TokenElement[]> block(new TokenElement[static_cast<std::size_t>(grown)]);
        if (!CopyTokensAsking(block.get(), v.data, v.count)) return false;
        delete[] v.data;
        v.data = block.release();
        v.capacity = grown;
    }
    v.data[v.count++] = t;
    return true;
}

std::unique_ptr<GlobalList> CopyTokenList() {
    GlobalList& from = parselist;
    const Vector<TokenElement>& all = *from.tokens;
    // The extent first: the tokens up to the ENDP, or up to and with the end
    // token met first. Reading costs a small part of copying, so the
    // question comes per kStopBlock * 8 tokens here.
    // The ENDP is looked for to its end, also when the interrupt stopped the
    // copy: the parser goes on after it, never inside the body.
    const zbllong first = from.pos >= 0 ? from.pos : all.count;
    zbllong end = first;  // one past the last token copied
    TokenElement last{TokenValue{}, tok::kEnd, 0};
    if (all.count > 0) last.line = all.data[all.count - 1].line;
    bool stopped = false;
    zbllong next = first;  // the position after the definition
    for (zbllong i = first; i < all.count; ++i) {
        if (!stopped && i > first && ((i - first) & (kStopBlock * 8 - 1)) == 0)
            stopped = CopyStopped();
        const TokenElement& t = all.data[i];
        last = t;
        next = i + 1;
        if (t.type == tok::kEndp) break;
        end = i + 1;
        if (t.type == tok::kEnd) break;
    }
    if (from.pos >= 0) from.pos = next;
    if (stopped) return nullptr;
    const zbllong n = end - first;
    auto* local = new Vector<TokenElement>();
    std::unique_ptr<GlobalList> copy = std::make_unique<GlobalList>();
    copy->TakeVector(local, {});
    {
        // Room for exactly the tokens (a procedure keeps it), left unwritten
        // here: the copy touches the block a stop block at a time.
        auto* block = new TokenElement[static_cast<std::size_t>(n) + 1];
        delete[] local->data;
        local->data = block;
        local->capacity = n + 1;
    }
    if (!CopyTokensAsking(local->data, all.data + first, n)) return nullptr;
    last.type = tok::kEnd;
    local->data[n] = last;
    local->count = n + 1;
    local->increment = GlobalList::kGrowth;
    return copy;
}

// ---- Listing ----

std::string TokenListingName(int type) {
    switch (type) {
        case tok::kEnd:
            return "EOTL";
        case tok::kNewline:
            return "NEWLINE";
// One case per token; name is a token's enumerator (no parentheses possible),
// and cases without a listing name share the break.
// NOLINTBEGIN(bugprone-macro-parentheses,bugprone-branch-clone)
#define ZBL_LISTING_NAME(name, grammarName, number, listing) \
    case tok::name:                                          \
        if (listing[0] != '\0') return listing;              \
        break;
            ZBL_TOKEN_LIST(ZBL_LISTING_NAME)
#undef ZBL_LISTING_NAME
            // NOLINTEND(bugprone-macro-parentheses,bugprone-branch-clone)
        default:
            break;
    }
    std::string unknown = "UNKNOWN " + std::to_string(type);
    unknown += static_cast<char>(type & 0xFF);
    return unknown;
}

void ShowTokenList(const GlobalList* list) {
    if (list == nullptr) return;
    const Vector<TokenElement>& v = *list->tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        const TokenElement& t = v.data[i];
        std::string line = std::to_string(i) + ":\t" + std::to_string(t.type) + ":\t" +
                           std::to_string(t.line) + '\t' + TokenListingName(t.type) + '\t';
        switch (t.type) {
            case tok::kVariable: {
                const zbllong position = boundRecords.variablePosition
                                             ? boundRecords.variablePosition(t.value.variable)
                                             : 0;
                line += std::to_string(position) + "  " + VariableName(t.value.variable) + "  ";
                break;
            }
            case tok::kNewString:
            case tok::kStrConst:
            case tok::kMfCand:
                line += OrEmpty(t.value.text);
                break;
            case tok::kFunction:
                line += FunctionName(t.value.function) + std::to_string(t.value.code);
                break;
            case tok::kMacro:
                line += MacroName(t.value.macro) + std::to_string(t.value.code);
                break;
            default:
                line += std::to_string(t.value.code);
                break;
        }
        line += '\n';
        vmkmessage(line.c_str());
    }
}

}  // namespace zbl
