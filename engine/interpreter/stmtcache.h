// Statements of a token list run from a form compiled once, beside the
// executing parser.
//
// A loop body is read by the parser again on every iteration. For a common
// kind of statement the lexer can instead run a compiled form of it: the
// same action functions (actions.h) in the order the parser's reductions
// call them, after which the cursor stands on the token that ends the
// statement. Covered are
//
//   VARIABLE = e                            ended by a line end, NOP, endo,
//                                           the end of the list, or a header
//   if (e)  while (e)  until (e)  case (e)  control headers
//
// where e is built from variables, numeric literals, parentheses, the prefix
// signs and the binary operators + - .* * '* / % == != < > <= >= && || ^;
// and empty statements (a line end or NOP), which are passed over.
// Everything else is read by the parser.
//
// When it may run. The lexer offers a statement only at a statement
// boundary: the parser has reduced everything it has read (the run has
// delivered nothing yet, or its last token was a line end or NOP, or the ")"
// of a control header, after each of which the grammar reduces the
// statement and the block without a lookahead). Skipping the statement's
// tokens there leaves the parser in the state the statement's own
// reductions would have left it. The compiled form runs only when it cannot
// record an error or a warning, so that no error text, line note or message
// depends on the cursor's position during the actions: no error is pending,
// every operand is a variable bound to an object (or resolvable without an
// error) holding one real number, the assignment's target is bound,
// and a case header is inside a switch. Operators are fixed when the
// statement compiles; operands are tested as they are read, and a statement
// whose operand fails goes to the parser with nothing seen of it. Once its
// operands are tested, a statement runs on the numbers themselves: the
// operators' values on doubles (ScalarOperation, operate.h), a header's jump
// when the condition is 0, and an assignment whose value would be a
// temporary written straight into the target's element where the target
// holds one plain number (ZblObject::AssignableSingleNumber), which leaves
// everything as the actions would. An interrupt raised before a statement
// is taken at the lexer's check; one raised while it runs is taken by the
// assignment, which then stores nothing, as on the parser's route.
//
// The compiled form of a list lives on the GlobalList (freed with it) and is
// made once the run first jumps backwards (a loop), or for a procedure body
// once the procedure has run (its calls run it again); each statement is
// compiled on its first visit. A procedure's bindings are forgotten at every
// call: a statement resolves them in the call's frame before it runs, in
// token order as the lexer would, and goes to the parser when one cannot be
// resolved without an error. A stamp changes whenever a run starts or
// ends and whenever the parser is given a token; in between only compiled
// statements run. The token types of a statement are compared with those it
// was compiled from once per stamp (a list whose tokens were rebound
// recompiles), and its operands are tested once per stamp, since compiled
// statements bind nothing and store nothing but single numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

// The compiled statements of one token list.
class StatementCache {
  public:
    // What a step does, with its effect on the values the statement holds.
    enum StepKind : std::uint8_t {
        kStepVariable,  // VariableValue of a VARIABLE token: one more value
        kStepNumber,    // NumberValue of a CONSTANT token: one more value
        kStepSign,      // PrefixSign with the code of an OP_PM token: one
                        // value replaced
        kStepBinary,    // Binary with the code of an operator token: two
                        // values replaced by one
        kStepAssign,    // AssignVariable to the VARIABLE token (the last
                        // step): takes the one value
        kStepHeader,    // ControlHeader of the keyword token (the last step):
                        // takes the one value
    };
    // One step of a compiled statement, in the order of the actions.
    struct Step {
        StepKind kind;
        zbllong token;  // position of the token the step reads
    };
    // The values a statement holds at once, at most; deeper ones are left to
    // the parser.
    static constexpr int kMaxDepth = 32;

    // Checks (ZBL_ASSERT) the n steps of a statement that starts at pos and
    // ends before end: every step reads a token of the statement; the
    // runners' value stacks of kMaxDepth places stay whole (every sign and
    // operator finds its operands, no step holds more than kMaxDepth values);
    // and the last step, an assignment or a header, takes the only value
    // left. Each statement is checked once, when it compiles, so the runners
    // read tokens and index their stacks without a test.
    static void CheckSteps(const Step* steps, std::size_t n, zbllong pos, zbllong end);
    // A statement starting at some position.
    struct Entry {
        std::int8_t state = 0;       // 0: not compiled; 1: compiled; -1: not
                                     // covered (left to the parser for good)
        bool numbers = false;        // may run on the numbers themselves: a
                                     // header, or an assignment of a value
                                     // that is a temporary
        bool ownPosition = false;    // the target is the object at its
                                     // variable's position (tested with the
                                     // operands)
        std::uint16_t steps = 0;     // number of steps
        std::uint32_t first = 0;     // first step in steps_
        std::uint32_t types = 0;     // first token type in types_
        zbllong end = 0;             // position after the statement: an
                                     // assignment's terminator, or the token
                                     // after a header's ")"
        zbllong next = 0;            // end, past the empty statements there
        zbllong checked = 0;         // token types compared before use:
                                     // from the statement's start on
        std::uint64_t stamp = 0;     // the stamp they were last compared at
        std::uint64_t verified = 0;  // the stamp at which the statement last
                                     // ran, its operands tested
    };

    // Entry of the statement at pos of v; recompiled when v's tokens changed
    // (compared when stamp differs from the last use). Null when none can
    // start there.
    Entry* Find(const Vector<TokenElement>& v, zbllong pos, std::uint64_t stamp) {
        if (count_ == v.count && pos >= 0 && pos < count_) {
            Entry& e = entries_[static_cast<std::size_t>(pos)];
            if (e.state < 0) return nullptr;
            if (e.state == 1 && e.stamp == stamp) return &e;
        }
        return FindSlow(v, pos, stamp);
    }
    const Step* StepsOf(const Entry& e) const { return steps_.data() + e.first; }

  private:
    Entry* FindSlow(const Vector<TokenElement>& v, zbllong pos, std::uint64_t stamp);
    // Forgets every statement; the entries are made for count tokens.
    void Reset(zbllong count);
    bool Compile(const Vector<TokenElement>& v, zbllong pos, Entry& e);
    bool Matches(const Vector<TokenElement>& v, zbllong pos, const Entry& e) const;

    zbllong count_ = -1;  // token count the entries were made for
    std::vector<Entry> entries_;
    std::vector<Step> steps_;
    std::vector<int> types_;  // token types of the compiled statements
};

// The lexer's part (blocks.cpp). At a statement boundary: runs the covered
// statements from parselist's cursor on, and passes over the empty ones (a
// line end or NOP), one after the other, until a statement that is not
// covered or may not run, a pending jump, an interrupt, an error or the end of the
// list. True when the cursor moved; the lexer then goes on as its next call
// would (interrupt check, jump).
bool RunCachedStatement();
// The lexer delivers a token of type to the parser; parselist's cursor
// stands after it.
void NoteDelivered(int type);
// The lexer moves the cursor backwards (a loop): from now on the run's list
// keeps compiled statements.
void NoteLoop();

// From its next run on, list keeps compiled statements also where the run
// does not loop: procedure bodies, which run again at every call.
void KeepStatements(const GlobalList& list);

// Holds the lexer's statement state for one run of the executing parser over
// list and puts back the enclosing run's state at its end.
class StatementCacheScope {
  public:
    explicit StatementCacheScope(const GlobalList& list);
    ~StatementCacheScope();
    StatementCacheScope(const StatementCacheScope&) = delete;
    StatementCacheScope& operator=(const StatementCacheScope&) = delete;

  private:
    const GlobalList* list_;
    StatementCache* cache_;
    bool boundary_;
    zbllong headerClose_;
};

// Switches the compiled statements on (the default) or off, for tests that
// compare both; and the number of statements run compiled so far.
void SetStatementCache(bool on);
std::uint64_t CachedStatementRuns();

}  // namespace zbl
