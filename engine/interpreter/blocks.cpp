#include "blocks.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "binding.h"
#include "diagnostic.h"
#include "function.h"
#include "macro.h"
#include "object.h"
#include "stmtcache.h"
#include "variable.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "runswitches.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

zbllong switchcount = 0;

namespace {

// ---- Structure check ----

// The state of one ScanKeyword walk.
class KeywordScan {
  public:
    explicit KeywordScan(const Vector<TokenElement>& v) : v_(v) {}

    void Run() {
        const zbllong n = v_.count;
        for (zbllong i = 0; i < n; ++i) {
            const TokenElement& t = v_.data[i];
            if (needParen_) {
                if (t.type != tok::kLParen) {
                    Fail(kErrSyntax, "expect '('", t);
                    return;
                }
                needParen_ = false;
                continue;
            }
            if (!Token(i)) return;
        }
        if (n == 0) return;
        // Whatever is still open at the end; the record keeps the first.
        const TokenElement& last = v_.data[n - 1];
        if (ifs_ > 0) Fail(kErrIf, "missing endif", last);
        if (whiles_ > 0) Fail(kErrWhile, "missing endo", last);
        if (dos_ > 0) Fail(kErrUntil, "missing until", last);
        if (switches_ > 0) Fail(kErrSwitch, "missing endsw", last);
        if (definitions_ > 0) Fail(kErrProc, "missing endp", last);
    }

  private:
    // Error in the form with the procedure's name and the token's line.
    // Returns false, so that a check can end with return Fail(...).
    bool Fail(zbllong code, const char* text, const TokenElement& at) {
        globalError.Set(code, text, name_.c_str(), at.line);
        return false;
    }

    bool ControlOutsideDefinition(const TokenElement& t) {
        if (definitions_ > 0) return false;
        return !Fail(kErrInternal, "Control flow only within procedures", t);
    }

    // Checks token i; false when it recorded an error and the scan stops.
    // A procedure header moves i to its last token.
    bool Token(zbllong& i) {
        const TokenElement& t = v_.data[i];
        switch (t.type) {
            case tok::kUnknownInput:
                return Fail(kErrInvalidChar, t.value.text != nullptr ? t.value.text : "", t);
            case tok::kIf:
            case tok::kWhile:
                if (ControlOutsideDefinition(t)) return false;
                ++(t.type == tok::kIf ? ifs_ : whiles_);
                needParen_ = true;
                return true;
            case tok::kRepeat:
                if (ControlOutsideDefinition(t)) return false;
                ++dos_;
                return true;
            case tok::kSwitch:
                if (ControlOutsideDefinition(t)) return false;
                ++switches_;
                return true;
            case tok::kElse:
                if (ifs_ == 0) return Fail(kErrElse, "", t);
                return true;
            case tok::kEndIf:
                if (ifs_ == 0) return Fail(kErrEndif, "", t);
                --ifs_;
                return true;
            case tok::kEndo:
                if (whiles_ == 0) {
                    globalError.Set(kErrEndo);
                    return false;
                }
                --whiles_;
                return true;
            case tok::kUntil:
                if (dos_ == 0) return Fail(kErrUntil, "", t);
                --dos_;
                needParen_ = true;
                return true;
            case tok::kCase:
                if (switches_ == 0) return Fail(kErrCase, "missing switch", t);
                needParen_ = true;
                return true;
            case tok::kDefault:
                if (switches_ == 0) return Fail(kErrDefault, "missing switch", t);
                return true;
            case tok::kBreak:
                if (switches_ == 0) return Fail(kErrBreak, "missing switch", t);
                return true;
            case tok::kEndsw:
                if (switches_ == 0) return Fail(kErrEndsw, "missing switch", t);
                --switches_;
                return true;
            case tok::kXProc:
                return Definition(i);
            case tok::kEndp:
                if (definitions_ == 0) return Fail(kErrEndp, "", t);
                --definitions_;
                if (ifs_ > 0) return Fail(kErrIf, "dangling endif", t);
                if (whiles_ > 0) return Fail(kErrWhile, "dangling endo", t);
                if (dos_ > 0) return Fail(kErrRepeat, "dangling do", t);
                if (switches_ > 0) return Fail(kErrSwitch, "dangling switch", t);
                name_.clear();
                return true;
            default:
                return true;
        }
    }

    // "proc" at i: nothing may be open, no definition may enclose it, and the
    // header must read ( ... ) = name ( ... ).
    bool Definition(zbllong& i) {
        const TokenElement& t = v_.data[i];
        if (ifs_ > 0) return Fail(kErrIf, "expect endif before new procedure", t);
        if (whiles_ > 0) return Fail(kErrWhile, "expect endo before new procedure", t);
        if (dos_ > 0) return Fail(kErrRepeat, "expect until before new procedure", t);
        if (switches_ > 0) return Fail(kErrSwitch, "expect endsw before new procedure", t);
        ++definitions_;
        if (definitions_ > 1) return Fail(kErrProc, "nested procedures are not allowed", t);

        const zbllong n = v_.count;
        zbllong p = i + 1;
        if (!More(p)) return false;
        if (v_.data[p].type != tok::kLParen)
            return Fail(kErrProc, "expect '(' after proc", v_.data[p]);
        if (!SkipToClose(p)) return false;
        ++p;
        if (!More(p)) return false;
        if (v_.data[p].type != tok::kAssign)
            return Fail(kErrProc, "expect '=' after parameter list", v_.data[p]);
        ++p;
        if (!More(p)) return false;
        const TokenElement& nameToken = v_.data[p];
        // A built-in command keeps its name, whether the name is bound
        // already or still a plain name (the structure check may run before
        // the calls are bound). The command's name follows on a line of its
        // own.
        const Function* command = nullptr;
        if (nameToken.type == tok::kFunction) {
            command = nameToken.value.function;
        } else if (nameToken.type == tok::kNewString) {
            command = GetFunction(nameToken.value.text);
        }
        if (command != nullptr) {
            const bool pending = globalError.isSet != 0;
            globalError.Set(kErrProc, "cannot overwrite function ");
            if (!pending) globalError.AppendText(kErrProc, command->name);
            return false;
        }
        if (nameToken.type == tok::kNewString) {
            name_ = nameToken.value.text != nullptr ? nameToken.value.text : "";
        } else if (nameToken.type == tok::kMacro) {
            name_ = nameToken.value.macro != nullptr ? nameToken.value.macro->name : "";
        } else {
            globalError.Set(kErrProc, "expect name after '='");
            return false;
        }
        ++p;
        if (!More(p)) return false;
        if (v_.data[p].type != tok::kLParen)
            return Fail(kErrProc, "expect '(' after name", v_.data[p]);
        if (!SkipToClose(p)) return false;
        i = p < n ? p : n - 1;
        return true;
    }

    // False, with the error, when at most one token is left from p on.
    bool More(zbllong p) {
        if (v_.count - p > 1) return true;
        return Fail(kErrProc, "unexpected EOF in definition of procedure", v_.data[v_.count - 1]);
    }

    // Moves p from a "(" to the next ")"; false, with the error, when the
    // list ends first.
    bool SkipToClose(zbllong& p) {
        while (p < v_.count && v_.data[p].type != tok::kRParen) ++p;
        if (p < v_.count) return true;
        return Fail(kErrProc, "missing ')'", v_.data[v_.count - 1]);
    }

    const Vector<TokenElement>& v_;
    int definitions_ = 0;
    zbllong ifs_ = 0;
    zbllong whiles_ = 0;
    zbllong dos_ = 0;
    zbllong switches_ = 0;
    bool needParen_ = false;
    std::string name_;  // the procedure named by the last header; "" outside
};

// ---- Linkers ----

void SetPartner(TokenElement& t, zbllong pos) {
    t.value.bits = 0;
    t.value.code = pos;
}

// Position of the first token of that type at or after from, or -1.
zbllong FindOpening(const Vector<TokenElement>& v, int type, zbllong from) {
    for (zbllong i = from < 0 ? 0 : from; i < v.count; ++i) {
        if (v.data[i].type == type) return i;
    }
    return -1;
}

// The simple constructs (if, while, do) share one walk: nested constructs of
// the same kind are kept on a stack, so that the depth of nesting costs no
// call depth.
struct Construct {
    int open;              // IF, WHILE or REPEAT
    int close;             // ENDIF, ENDO or UNTIL
    const char* eofText;   // an end token met first
    const char* unclosed;  // the list ended first
};

constexpr Construct kIfConstruct{tok::kIf, tok::kEndIf, "Unexpected EOF in InputIfBranch\n",
                                 "if without endif\n"};
constexpr Construct kWhileConstruct{tok::kWhile, tok::kEndo, "Unexpected EOF in InputWhileBranch\n",
                                    "while without endo\n"};
constexpr Construct kUntilConstruct{tok::kRepeat, tok::kUntil,
                                    "Unexpected EOF in InputUntilBranch\n", "do without until\n"};

zbllong LinkConstruct(GlobalList* list, zbllong from, const Construct& c) {
    if (globalError.isSet || list == nullptr) return 0;
    Vector<TokenElement>& v = *list->tokens;
    const zbllong first = FindOpening(v, c.open, from);
    if (first < 0) return 0;
    // For an if: the token whose value receives the next partner (the IF,
    // then its ELSE), and whether an else was seen.
    struct Open {
        zbllong holder;
        bool elseSeen;
    };
    std::vector<Open> open{{first, false}};
    for (zbllong i = first + 1;; ++i) {
        if (i >= v.count) {
            globalError.Set(kErrInternal, c.unclosed);
            return 0;
        }
        TokenElement& t = v.data[i];
        if (t.type == tok::kEnd) {
            globalError.Set(kErrInternal, c.eofText);
            return 0;
        }
        if (t.type == c.open) {
            open.push_back({i, false});
        } else if (c.open == tok::kIf && t.type == tok::kElse) {
            Open& top = open.back();
            if (top.elseSeen) {
                globalError.Set(kErrInternal, "ELSE Error in InputIfBranch\n");
                return 0;
            }
            SetPartner(v.data[top.holder], i);
            top.holder = i;
            top.elseSeen = true;
        } else if (t.type == c.close) {
            const zbllong opener = open.back().holder;
            open.pop_back();
            if (c.open == tok::kIf) {
                SetPartner(v.data[opener], i);
            } else if (c.open == tok::kWhile) {
                SetPartner(t, opener);
                SetPartner(v.data[opener], i);
            } else {
                SetPartner(t, opener);
            }
            if (open.empty()) return i;
        }
    }
}

}  // namespace

void ScanKeyword(GlobalList* list) {
    if (vmkdebug) WriteDiagnostic("ScanKeyword\n");
    if (list == nullptr) return;
    KeywordScan(*list->tokens).Run();
}

zbllong InputIfBranch(GlobalList* list, zbllong from) {
    return LinkConstruct(list, from, kIfConstruct);
}

zbllong InputWhileBranch(GlobalList* list, zbllong from) {
    return LinkConstruct(list, from, kWhileConstruct);
}

zbllong InputUntilBranch(GlobalList* list, zbllong from) {
    return LinkConstruct(list, from, kUntilConstruct);
}

zbllong InputSwitchBranch(GlobalList* list, zbllong from) {
    if (globalError.isSet || list == nullptr) return 0;
    Vector<TokenElement>& v = *list->tokens;
    const zbllong first = FindOpening(v, tok::kSwitch, from);
    if (first < 0) return 0;

    // The matching ENDSW of this switch and of every switch nested in it,
    // found by counting SWITCH and ENDSW in one pass. The walk below meets
    // the switches in the same order, so the k-th switch it meets is
    // endsw[k]'s.
    std::vector<zbllong> endsw;
    std::vector<std::size_t> pending{0};
    endsw.push_back(0);
    for (zbllong i = first + 1; i < v.count && !pending.empty(); ++i) {
        if (v.data[i].type == tok::kSwitch) {
            pending.push_back(endsw.size());
            endsw.push_back(0);
        } else if (v.data[i].type == tok::kEndsw) {
            endsw[pending.back()] = i;
            pending.pop_back();
        }
    }
    if (!pending.empty()) {
        globalError.Set(kErrSyntax, "InputSwitchBranch: number of ENDSW doesn't match");
        return 0;
    }

    struct Open {
        zbllong holder;  // the SWITCH, then the CASE last met
        bool defaultSeen;
        zbllong endsw;  // the matching ENDSW
    };
    std::size_t met = 0;
    std::vector<Open> open{{first, false, endsw[met++]}};
    for (zbllong i = first + 1;; ++i) {
        if (i >= v.count) {
            globalError.Set(kErrInternal, "switch without endsw\n");
            return 0;
        }
        TokenElement& t = v.data[i];
        switch (t.type) {
            case tok::kEnd:
                globalError.Set(kErrSyntax, "Unexpected EOF in InputSwitchBranch\n");
                return 0;
            case tok::kSwitch:
                // Every switch met lies before the outer ENDSW, so it was counted.
                open.push_back({i, false, met < endsw.size() ? endsw[met++] : zbllong{0}});
                break;
            case tok::kCase:
                SetPartner(v.data[open.back().holder], i);
                open.back().holder = i;
                break;
            case tok::kBreak:
                SetPartner(t, open.back().endsw);
                break;
            case tok::kDefault:
                if (open.back().defaultSeen) {
                    globalError.Set(kErrSyntax, "second default in switch");
                    return 0;
                }
                SetPartner(v.data[open.back().holder], i);
                open.back().defaultSeen = true;
                break;
            case tok::kEndsw:
                if (!open.back().defaultSeen) SetPartner(v.data[open.back().holder], i);
                SetPartner(t, i);
                open.pop_back();
                if (open.empty()) return i;
                break;
            default:
                break;
        }
    }
}

void InputBranch(GlobalList* list, zbllong start) {
    for (zbllong p = InputIfBranch(list, start); p != 0;) p = InputIfBranch(list, p);
    for (zbllong p = InputWhileBranch(list, 0); p != 0;) p = InputWhileBranch(list, p);
    for (zbllong p = InputUntilBranch(list, 0); p != 0;) p = InputUntilBranch(list, p);
    for (zbllong p = InputSwitchBranch(list, 0); p != 0;) p = InputSwitchBranch(list, p);
}

// ---- The executing lexer ----

namespace {

// Carries out the jump a condition handler set; false (with the error) for a
// target outside the list.
bool TakeJump(GlobalList& list) {
    if (list.jump == 0) return true;
    const zbllong target = list.jump;
    list.jump = 0;
    if (target < 0 || target > list.tokens->count) {
        globalError.Set(kErrInternal, "yylex: Jump to far");
        return false;
    }
    if (target < list.pos) NoteLoop();
    list.pos = target;
    return true;
}

// True when the cursor is about to go on past the statement it ended: a
// jump is due, or the next token is neither a line end nor empty.
bool PastTheStatement(const GlobalList& list) {
    if (list.jump != 0) return true;
    const Vector<TokenElement>& v = *list.tokens;
    if (list.pos < 0 || list.pos >= v.count) return false;
    // The end of the text is not past it: a script that ends there answers
    // as finished, and the held interrupt is dropped with the next script.
    const int type = v.data[list.pos].type;
    return type != tok::kNewline && type != tok::kNop && type != tok::kEnd;
}

}  // namespace

int yylex(TokenValue* out) {
    GlobalList& list = parselist;
    // An interrupt that arrived while a statement changed its target in
    // place, or after, falls on what follows that statement, not on its own
    // end.
    if (!(StatementEndAwaited() && HoldUntilStatementEnd(PastTheStatement(list)))) CheckInterrupt();
    if (globalError.isSet) return 0;
    const Vector<TokenElement>& v = *list.tokens;
    if (!TakeJump(list)) return 0;
    // Compiled statements are tried at every position the cursor comes to,
    // except where they have just stopped, and not while an interrupt is
    // held: they would pass the line ends to the next statement and run it.
    bool tryCompiled = !InterruptHeld();
    for (;;) {
        if (list.pos < 0 || list.pos >= v.count) {
            list.pos = 0;
            return 0;
        }
        // Statements run from their compiled form: then on as the next call
        // of the lexer would go on.
        if (tryCompiled && RunCachedStatement()) {
            CheckInterrupt();
            if (globalError.isSet) return 0;
            tryCompiled = list.jump != 0;
            if (!TakeJump(list)) return 0;
            continue;
        }
        tryCompiled = true;
        const TokenElement& t = v.data[list.pos++];
        *out = t.value;
        switch (t.type) {
            case tok::kVariable: {
                zbllong p = list.pos - 1;
                Variable* var = EvalVariable(list.tokens, p);
                if (var == nullptr) return 0;
                list.pos = p;
                ZblObject* obj = var->GetZblObject();
                if (obj == nullptr && globalError.isSet) return 0;
                if (vmkdebug && obj != nullptr && obj->type == kObjComposed)
                    WriteDiagnostic("yylex delivers composed VAR\n");
                NoteDelivered(tok::kVariable);
                return tok::kVariable;
            }
            case tok::kElse:
                // The then-branch has ended: continue past the ENDIF.
                if (t.value.code < 0 || t.value.code >= v.count) return 0;
                list.pos = t.value.code + 1;
                break;
            case tok::kEndo:
            case tok::kBreak:
                // Back to the WHILE, whose condition is evaluated again; or
                // on to the ENDSW.
                if (t.value.code < 0 || t.value.code >= v.count) {
                    globalError.Set(kErrInternal, "yylex: Jump to far");
                    return 0;
                }
                if (t.value.code < list.pos) NoteLoop();
                list.pos = t.value.code;
                break;
            case tok::kEndIf:
            case tok::kRepeat:
            case tok::kDefault:
                break;
            case tok::kSwitch:
                ++switchcount;
                break;
            case tok::kEndsw:
                --switchcount;
                break;
            default:
                NoteDelivered(t.type);
                return t.type;
        }
    }
}

// ---- Condition handlers ----

namespace {

struct Condition {
    const char* emptyText;  // a null condition
    zbllong keywordCode;    // a condition that is not numeric
};

// Destroys a temporary condition.
void Consume(ZblObject* cond) {
    ReleaseTemporary(cond);
}

// The handlers' shared steps.
int HandleCondition(ZblObject* cond, zbllong partner, const Condition& c, bool isCase) {
    if (cond == nullptr) {
        globalError.Set(kErrInternal, c.emptyText);
        return 0;
    }
    if (isCase && switchcount == 0) {
        globalError.Set(kErrSyntax, "CASE without SWITCH");
        Consume(cond);
        return 0;
    }
    const Component* comp = cond->defaultComponent;
    const ZblReal<double>* values = cond->defaultDouble;
    if (comp == nullptr || comp->type != kCompReal || values == nullptr ||
        values->getptr() == nullptr || values->size() < 1) {
        globalError.Set(c.keywordCode, "argument not numeric");
        Consume(cond);
        return 0;
    }
    // Only the first element decides; NaN is not equal to 0, so it is true.
    if ((*values)[0] == 0.0) JumpOnFalse(partner, isCase);
    Consume(cond);
    return 0;
}

}  // namespace

void JumpOnFalse(zbllong partner, bool isCase) {
    // A target that cannot be a position (also one that would read as "no
    // jump") makes the lexer refuse the jump.
    const std::int64_t target = std::int64_t{partner} + (isCase ? 0 : 1);
    parselist.jump = target > 0 && target <= INT32_MAX ? static_cast<zbllong>(target) : -1;
}

int IfHandler(ZblObject* cond, zbllong partner) {
    return HandleCondition(cond, partner, {"empty object in IF", kErrIf}, false);
}

int WhileHandler(ZblObject* cond, zbllong partner) {
    return HandleCondition(cond, partner, {"empty object in WHILE", kErrWhile}, false);
}

int UntilHandler(ZblObject* cond, zbllong partner) {
    return HandleCondition(cond, partner, {"empty object in UNTIL", kErrUntil}, false);
}

int CaseHandler(ZblObject* cond, zbllong partner) {
    return HandleCondition(cond, partner, {"empty object in CASE", kErrCase}, true);
}

}  // namespace zbl
