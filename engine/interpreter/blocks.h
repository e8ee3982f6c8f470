// Block structure and jumps.
//
// Control flow (if/else/endif, while/endo, do or repeat/until,
// switch/case/default/break/endsw) exists only inside procedure bodies, and
// it is not part of the executing grammar: the parser sees each keyword that
// carries a condition (if, while, until, case) as a statement of its own, and
// the jumps are made by moving the token cursor. Three pieces make this work:
//
//  1. ScanKeyword checks the block structure of a token list and the form of
//     procedure headers before the list runs.
//  2. InputBranch links every control keyword to its partner by storing the
//     partner's position (index in the vector) in the keyword token's value:
//        IF      its ELSE, or its ENDIF when there is no else
//        ELSE    its ENDIF
//        WHILE   its ENDO             ENDO    its WHILE
//        UNTIL   its REPEAT
//        SWITCH  its first CASE, else its DEFAULT, else its ENDSW
//        CASE    the next CASE of the same switch, else its DEFAULT, else
//                its ENDSW
//        BREAK   the ENDSW of the innermost open switch
//        ENDSW   its own position
//  3. While the list runs, yylex delivers the tokens of parselist, skips or
//     follows the keywords that close or continue a block, and carries out
//     the jump that a condition handler set when a condition was 0.
//
// All faults are recorded errors; the record keeps the first one. A fault
// found by ScanKeyword or by the linkers keeps the list from running at all,
// since the lexer delivers the end of input while an error is pending.
#pragma once

#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

// Checks the structure of the whole list: control keywords only inside a
// definition, every closing keyword after its opening one, "(" after if,
// while, until and case, no nested definitions, well-formed procedure
// headers, nothing left open at the end. Records the first fault (codes 800,
// 900 to 913, 2003, 2011) and stops there. The cursor of list is untouched.
void ScanKeyword(GlobalList* list);

// Links all control keywords of list: the if constructs from start on, then
// the while, do and switch constructs from position 0.
void InputBranch(GlobalList* list, zbllong start);

// Each links the first construct of its kind that opens at or after from,
// with the nested ones of the same kind, and returns the position of its
// closing token (ENDIF, ENDO, UNTIL, ENDSW); 0 when there is none or an error
// is pending or was recorded (a closing token is never at position 0).
zbllong InputIfBranch(GlobalList* list, zbllong from);
zbllong InputWhileBranch(GlobalList* list, zbllong from);
zbllong InputUntilBranch(GlobalList* list, zbllong from);
zbllong InputSwitchBranch(GlobalList* list, zbllong from);

// Switch blocks that the lexer has entered and not left in the current run.
extern zbllong switchcount;

// Holds a run's own switch count: the count starts at 0 for the run and the
// enclosing run's count is put back when the run ends, however it ends. An
// error that stops a run inside a switch can therefore never leave the count
// raised for later runs, and a case outside any switch is always refused.
// Every run of the executing parser holds one.
class SwitchCountScope {
  public:
    SwitchCountScope() : saved_(switchcount) { switchcount = 0; }
    ~SwitchCountScope() { switchcount = saved_; }
    SwitchCountScope(const SwitchCountScope&) = delete;
    SwitchCountScope& operator=(const SwitchCountScope&) = delete;

  private:
    zbllong saved_;
};

// The executing parser's lexer over parselist: the next token number (0 for
// the end, and while an error is pending), its value in *out. A pending
// interrupt becomes error 4000 here. A VARIABLE (with a dotted chain after
// it) is resolved before it is delivered; ELSE, ENDO and BREAK move the
// cursor to their partner; ENDIF, REPEAT, DEFAULT, SWITCH and ENDSW are
// passed over (SWITCH and ENDSW count the open switches).
int yylex(TokenValue* out);

// The condition handlers of if, while, until and case: cond is the evaluated
// condition (consumed: destroyed unless write-protected), partner the value of
// the keyword token. When the first element of cond's default numeric array
// is 0, a jump is set on parselist: past the partner for if, while and until,
// onto the partner for case. A null cond, a case outside a switch and a
// condition that is not numeric are errors. Each returns 0.
int IfHandler(ZblObject* cond, zbllong partner);
int WhileHandler(ZblObject* cond, zbllong partner);
int UntilHandler(ZblObject* cond, zbllong partner);
int CaseHandler(ZblObject* cond, zbllong partner);

// The jump of a condition that is 0, set on parselist: past the partner for
// if, while and until, onto it for case.
void JumpOnFalse(zbllong partner, bool isCase);

}  // namespace zbl
