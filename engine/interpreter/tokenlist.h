// Token vectors and the cursor over them.
//
// A script text is never run from characters: BuildTokenList scans the whole
// input first and keeps every token, with its value and source line, in a
// vector. Every later stage (binding, block structure, both parsers) reads
// such vectors through a cursor, a GlobalList. The executing parser's lexer
// reads the global cursor parselist, whose current line is also the line
// shown in recorded error texts.
//
// Token texts (names, string literals, unknown characters) are interned in a
// process-wide table and never freed while the process runs. A token holds a
// pointer to its interned text, so any number of copies of a token (the
// whole-input vector, the unit copies, procedure bodies) may hold the same
// text, and a pass that rebinds a token simply overwrites the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "liste.h"
#include "macrotext.h"
#include "tokens.h"
#include "zbltypes.h"

namespace zbl {

// Records that the binding passes put into tokens; they are defined with the
// object model, the procedures and the command table.
class Variable;
class ZblObject;
class Macro;
class Function;
class StatementCache;

// The value of one token: which member is meaningful depends on the token
// number (tokens.h). Eight bytes, copied as raw bytes with the token.
union TokenValue {
    double number;        // CONSTANT: the literal's value
    zbllong code;         // operator tokens: the operator code; control
                          // keywords: the partner position
    const char* text;     // NEWSTRING, STRCONST, REFMAC, MFCAND, UNKNOWNINPUT:
                          // an interned text (InternText)
    Variable* variable;   // VARIABLE
    ZblObject* object;    // CONSTVAR: the built-in constant
    Function* function;   // FUNCTION: the built-in command's record
    Macro* macro;         // MACRO: the procedure
    MacroText* recorder;  // XPROC: the definition's source text, owned by
                          // the GlobalList that BuildTokenList filled; a
                          // definition copies the text and never deletes it
    std::uint64_t bits;   // all eight bytes
};
static_assert(sizeof(TokenValue) == 8);

// One token of a vector.
struct TokenElement {
    TokenValue value;  // per the token number
    int type;          // token number (tokens.h)
    zbllong line;      // source line, counted from 1
};
static_assert(std::is_trivially_copyable_v<TokenElement>);

// The interned copy of text: the same text always gives the same pointer.
// The copy is zero-terminated and lives until the process ends.
const char* InternText(std::string_view text);
// The same for a text of at most eight characters whose bytes the caller has
// packed already (first character in the low byte, zero above the text).
const char* InternShortText(std::string_view text, std::uint64_t packed);

// How the token code reads the bound records it names in error contexts and
// listings. The modules that define those records install these; a missing
// accessor reads as an empty name (position 0).
struct BoundRecordAccess {
    const char* (*variableName)(const Variable*) = nullptr;
    zbllong (*variablePosition)(const Variable*) = nullptr;
    const char* (*functionName)(const Function*) = nullptr;
    const char* (*macroName)(const Macro*) = nullptr;
};
extern BoundRecordAccess boundRecords;

// A cursor over a token vector that it owns.
class GlobalList {
  public:
    // Room and growth step of the token vectors made here.
    static constexpr zbllong kInitialRoom = 64;
    static constexpr zbllong kGrowth = 256;

    zbllong pos;                   // index of the next token to read
    zbllong jump;                  // pending jump target; 0: none
    Vector<TokenElement>* tokens;  // the token vector, owned
    // The compiled statements of the tokens (stmtcache.h), made by the
    // executing lexer when a run of this list loops; owned, never copied,
    // dropped when the vector is emptied or replaced.
    mutable std::unique_ptr<StatementCache> statementCache;

    // An empty vector, pos and jump 0.
    GlobalList();
    // A copy of v's tokens, with room for exactly as many and v's growth step.
    explicit GlobalList(const Vector<TokenElement>* v);
    // Copies pos, jump and the tokens. Source texts of definitions stay with
    // the list that owns them, compiled statements too.
    GlobalList(const GlobalList& other);
    GlobalList& operator=(const GlobalList& other);
    // Destroys the vector (and the source texts this list owns). Texts and
    // records that the tokens point to are not freed here.
    ~GlobalList();

    // The vector becomes empty; pos and jump become 0.
    void Clear();
    // Source line of the token at pos; a pos at or past the end is first set
    // to the last index. 0 for an empty vector.
    zbllong CurrentLine();
    // The context of a syntax error: the two tokens before the cursor, as
    // "... <pieces> ...", or "unknown object <name> " when one of them is an
    // unbound name.
    std::string GetCurrentToken() const;

    zbllong size() const { return tokens->count; }
    TokenElement& operator[](zbllong i) { return (*tokens)[i]; }
    const TokenElement& operator[](zbllong i) const { return (*tokens)[i]; }

    // Replaces the vector by v (taken over) and keeps the source texts of the
    // definitions scanned into it; pos and jump stay.
    void TakeVector(Vector<TokenElement>* v, std::vector<std::unique_ptr<MacroText>> recorders);

  private:
    // Source recorders of the XPROC tokens scanned into this list's vector.
    std::vector<std::unique_ptr<MacroText>> recorders_;
};

// The cursor that the token-list lexers read; it lives for the whole process.
extern GlobalList& parselist;

// True while a compiled statement (stmtcache.h) runs at parselist's cursor;
// a run or check of another list (ParseListSwitch) clears it for its time.
extern bool parselistAtCompiledStatement;

// Makes CurrentLine() (zblhooks.h) report the line of the statement at
// parselist's cursor.
void InstallTokenListHooks();

// While one lives, CurrentLine() reports *line instead: the line of a text
// being read (BuildTokenList), or of the next unit of a file, so that an
// interrupt or a refused block found there is located in that text, not at
// the statement that asked for it. Scopes nest; the innermost holds.
class ReadingLineScope {
  public:
    explicit ReadingLineScope(const zbllong* line) noexcept;
    ~ReadingLineScope();
    ReadingLineScope(const ReadingLineScope&) = delete;
    ReadingLineScope& operator=(const ReadingLineScope&) = delete;

  private:
    const zbllong* saved_;
};

// Appends t to v; the block grows geometrically so that long inputs are
// built in linear time.
inline void AppendToken(Vector<TokenElement>& v, const TokenElement& t) {
    if (v.count == v.capacity && v.increment < v.capacity) v.increment = v.capacity;
    v.haengeAn(t);
}

// AppendToken for a vector that grows with a text of any length: a growth
// (to twice the room) copies the tokens a stop block at a time and asks the
// interrupt between blocks (CheckInterrupt, unless an interrupt is deferred).
// False, with the interrupt recorded and nothing appended, when it stopped
// the growth; the vector is then as it was.
bool AppendTokenAsking(Vector<TokenElement>& v, const TokenElement& t);

// Scans the scanner's current input (scanner.h) into a new vector that list
// takes over; pos and jump of list stay. Comments are dropped, newlines
// inside a definition become NOP, and the vector ends with the end token the
// scanner delivered and one more end token. Unbalanced parentheses or
// brackets at a line end record error 2013, a "*/" without "/*" error 914,
// a "/*" without "*/" error 915 (the rest of the input is lost). The words
// quit and bye end the process (ExitZbl, scanner.h). Every caller passes 0
// as endToken.
void BuildTokenList(GlobalList* list, int endToken = tok::kEnd);

// A copy of the tokens of parselist from its pos up to the next ENDP (not
// included), closed by an end token with the line of that ENDP (or of the end
// token met first); parselist's pos then stands after the ENDP. The tokens
// are copied a stop block at a time into a block of their exact count, with
// a question of the interrupt between blocks (as AppendTokenAsking): null,
// with the interrupt recorded, when it stopped the copy (pos stands after
// the ENDP as well).
std::unique_ptr<GlobalList> CopyTokenList();

// Lists the tokens of list on standard error, one line per token: index,
// token number, line, name and value.
void ShowTokenList(const GlobalList* list);

// The listing's name of a token number: the listing name, or "UNKNOWN " with
// the number and its low byte as a character.
std::string TokenListingName(int type);

}  // namespace zbl
