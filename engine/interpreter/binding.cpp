/*
 * Turns the names in a token list into bound commands, procedures, constants and variables by
 * rewriting tokens in place, and later resolves those bindings to objects. The passes cooperate
 * through the token type alone: one acts only on the types it knows, so what an earlier pass has
 * bound is left as it is or merely refreshed. Variables are bound to a position in an object list,
 * which makes the order of that list part of the binding. At run time EvalVariable follows a
 * dotted chain with WalkChain, which reads part names through ChainName, and failures go to
 * globalError. Procedure lookup may load and run script text through loadMacroHook, so pointers
 * into a token block must not be held across it.
 */
#include "binding.h"

#include <cstdio>
#include <optional>
#include <string>

#include "diag.h"
#include "diagnostic.h"
#include "filesearch.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "objdirectory.h"
#include "object.h"
#include "variable.h"
#include "xreal.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

LoadMacroFn loadMacroHook = nullptr;

namespace {

void TracePass(const char* name) {
    if (vmkdebug) WriteDiagnosticF("%s\n", name);
}

// Appends objects at the end of a list in constant time per object (the
// list's own insertion walks from the head every time).
class ListAppender {
  public:
    // link_ ends up on the null link that closes the list: the head pointer itself for an empty
    // list, else the last node's next. Append therefore needs no case for an empty list.
    explicit ListAppender(Liste<ZblObject*>* list) : list_(list), link_(&list->head) {
        while (*link_ != nullptr) link_ = &(*link_)->next;
    }

    void Append(ZblObject* obj) {
        auto* node = new Liste<ZblObject*>::Node{obj, nullptr};
        *link_ = node;
        link_ = &node->next;
        ++list_->count;
        // The cursor and its index are set together, so that they keep describing the same node
        // after the list has grown.
        list_->cursor = list_->head;
        list_->cursorIndex = 0;
    }

  private:
    Liste<ZblObject*>* list_;
    Liste<ZblObject*>::Node** link_;
};

// The built-in constant of that name, or null.
ZblObject* Constant(const char* name) {
    return GetZblObject(constList, name);
}

// Index of the first ENDP at or after from, or the last index when there is
// none: a definition's tokens are skipped through its endp.
zbllong SkipDefinition(const Vector<TokenElement>& v, zbllong from) {
    for (zbllong i = from; i < v.count; ++i) {
        if (v.data[i].type == tok::kEndp) return i;
    }
    // The caller's loop then steps to v.count and ends, so an unclosed definition hides the rest
    // of the list from the pass.
    return v.count - 1;
}

// The name pointer is a copy, so a caller may pass the token's own text: it is still usable after
// the token's value is cleared here.
void BindVariable(TokenElement& t, const char* name, zbllong pos) {
    t.value.bits = 0;
    t.value.variable = new Variable(name, pos);
    t.type = tok::kVariable;
}

void BindConstant(TokenElement& t, ZblObject* constant) {
    t.value.bits = 0;
    t.value.object = constant;
    t.type = tok::kConstVar;
}

}  // namespace

const char* ChainName(const TokenElement& t) {
    // The type decides which member of the value is valid. The binding passes do not treat a name
    // after a DOT specially, so a part's name may have become a variable, a constant or a call and
    // is read back from that record here.
    switch (t.type) {
        case tok::kVariable:
            return t.value.variable != nullptr ? t.value.variable->name : nullptr;
        case tok::kNewString:
            return t.value.text;
        case tok::kFunction:
            return t.value.function != nullptr ? t.value.function->name : nullptr;
        case tok::kMacro:
            return t.value.macro != nullptr ? t.value.macro->name : nullptr;
        case tok::kConstVar:  // a part named after a constant: q = list(pi, 4)
            return t.value.object != nullptr ? t.value.object->Name() : nullptr;
        default:
            return nullptr;
    }
}

// ---- Binding passes ----

void ScanFunsAndMacs(GlobalList* list) {
    TracePass("ScanFunsAndMacs");
    if (list == nullptr) return;
    // The vector is read afresh at every step: loading a library procedure
    // runs script text, which must not find a stale block here.
    for (zbllong i = 0; i + 1 < list->tokens->count; ++i) {
        if (list->tokens->data[i + 1].type != tok::kLParen) continue;
        const int type = list->tokens->data[i].type;
        if (type != tok::kNewString && type != tok::kMfCand) continue;
        const char* name = list->tokens->data[i].value.text;
        if (Function* f = GetFunction(name)) {
            TokenElement& t = list->tokens->data[i];
            t.value.bits = 0;
            t.value.function = f;
            t.type = tok::kFunction;
        } else if (Macro* m = GetMacro(&macList, name)) {
            // The token is fetched only now, after GetMacro, because the lookup may have run a
            // script and moved the block.
            TokenElement& t = list->tokens->data[i];
            t.value.bits = 0;
            t.value.macro = m;
            t.type = tok::kMacro;
        }
    }
}

// Works with one token of look-behind: the two flags describe token i - 1 as this pass left it.
// With x in objs, "x(" first makes x a VARIABLE, then the "(" turns it back into MFCAND with the
// text x, and the result is 0.
int ScanVariables(Liste<ZblObject*>* objs, GlobalList* list) {
    TracePass("ScanVariables");
    if (list == nullptr) return 1;
    Vector<TokenElement>& v = *list->tokens;
    int result = 1;
    bool afterVariable = false;
    bool afterName = false;
    for (zbllong i = 0; i < v.count; ++i) {
        TokenElement& t = v.data[i];
        switch (t.type) {
            case tok::kXProc:
                // i now stands on the ENDP and the loop steps past it. Clearing the flags keeps a
                // "(" after the definition from being paired with a token before it.
                i = SkipDefinition(v, i);
                afterVariable = afterName = false;
                continue;
            case tok::kNewString:
                // Constants are asked first, so an object with the name of a constant is not
                // reachable by that name.
                if (ZblObject* c = Constant(t.value.text)) {
                    BindConstant(t, c);
                } else {
                    zbllong pos = -1;
                    if (FindObjectByName(objs, t.value.text, pos) != nullptr)
                        BindVariable(t, t.value.text, pos);
                }
                break;
            case tok::kLParen:
                if (afterVariable) {
                    // i - 1 is a valid index, since the flag can only be set by a token already
                    // visited.
                    TokenElement& before = v.data[i - 1];
                    Variable* var = before.value.variable;
                    // The name follows, so that a client can tell which of
                    // the names called in a statement is the variable.
                    WriteDiagnosticF("Error:  VAR followd by (: %s\n",
                                     var != nullptr ? var->name : kTmpName);
                    before.value.bits = 0;
                    // The name must be taken from the record before the record is deleted below.
                    before.value.text = InternText(var != nullptr ? var->name : kTmpName);
                    before.type = tok::kMfCand;
                    if (var != nullptr) {
                        // A direct binding holds a literal's object, which the
                        // token list owns.
                        if (var->index < 0 && var->useObj != nullptr) {
                            var->useObj->DelWriteProtection();
                            delete var->useObj;
                        }
                        delete var;
                    }
                    result = 0;
                } else if (afterName) {
                    // Only the type changes: the value already holds the name's text, which is
                    // what an MFCAND carries.
                    v.data[i - 1].type = tok::kMfCand;
                    result = 0;
                }
                break;
            case tok::kVariable:
                if (t.value.variable != nullptr) {
                    t.value.variable->ForgetObject();
                    if (vmkdebug) {
                        vmkmessage(t.value.variable->index);
                        vmkmessage("  ");
                        vmkmessage(t.value.variable->name);
                        vmkmessage('\n');
                    }
                }
                break;
            case tok::kDot:
                if (vmkdebug && afterVariable) WriteDiagnostic("Error:  VAR followd by DOT\n");
                break;
            default:
                break;
        }
        // Read after the switch, so a name bound in this very step already counts as a variable.
        afterVariable = t.type == tok::kVariable;
        afterName = t.type == tok::kNewString;
    }
    return result;
}

void ScanMacroVariables(Liste<ZblObject*>* locals, GlobalList* body,
                        std::vector<std::string>* called) {
    TracePass("ScanMacroVariabless");
    if (body == nullptr || locals == nullptr) return;
    Vector<TokenElement>& v = *body->tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        TokenElement& t = v.data[i];
        if (t.type == tok::kXProc) {
            i = SkipDefinition(v, i);
            continue;
        }
        if (t.type != tok::kNewString) continue;
        const char* name = t.value.text;
        // Looking ahead means that no Variable is made for a called name. The test also comes
        // before the one for constants, so a constant's name followed by "(" becomes MFCAND here,
        // while ScanVariables makes it CONSTVAR.
        if (i + 1 < v.count && v.data[i + 1].type == tok::kLParen) {
            t.type = tok::kMfCand;
            if (vmkdebug) WriteDiagnosticF("SMV: replace %s\n", name != nullptr ? name : "");
            // A parameter or a local named before is a variable followed by
            // "(", said as ScanVariables says it outside a procedure.
            zbllong pos = -1;
            if (name != nullptr && FindObjectByName(locals, name, pos) != nullptr) {
                WriteDiagnosticF("Error:  VAR followd by (: %s\n", name);
                if (called != nullptr) called->emplace_back(name);
            }
            continue;
        }
        if (ZblObject* c = Constant(name)) {
            BindConstant(t, c);
            continue;
        }
        zbllong pos = -1;
        if (FindObjectByName(locals, name, pos) == nullptr) {
            // A name seen for the first time: a new local object at the end.
            pos = locals->count;
            AppendObject(locals, new ZblObject(name));
        }
        // With two locals present, a new name gets position 2 and the list grows to three; the
        // next use of that name finds position 2 again.
        BindVariable(t, name, pos);
    }
}

void ScanConstants(GlobalList* list) {
    TracePass("ScanConstants");
    if (list == nullptr) return;
    Vector<TokenElement>& v = *list->tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        TokenElement& t = v.data[i];
        if (t.type != tok::kConstant) continue;
        auto* value = new ZblReal<double>(1);
        if (value->getptr() != nullptr) (*value)[0] = t.value.number;
        auto* obj = new ZblObject(value, nullptr);
        // One object serves every run of the body, so a write to it would change the literal for
        // later runs.
        obj->SetWriteProtection();
        // The number has to be copied into the array before this line clears it.
        t.value.bits = 0;
        t.value.variable = new Variable(obj);
        t.type = tok::kVariable;
    }
}

void SetVariables2Null(GlobalList* list) {
    TracePass("SetVariables2Null");
    if (list == nullptr) return;
    const Vector<TokenElement>& v = *list->tokens;
    // Definitions are not skipped here, unlike in ScanVariables.
    for (zbllong i = 0; i < v.count; ++i) {
        const TokenElement& t = v.data[i];
        if (t.type == tok::kVariable && t.value.variable != nullptr)
            t.value.variable->ForgetObject();
    }
}

Variable* EvalVariable(Vector<TokenElement>* v, zbllong& pos) {
    if (v == nullptr || pos < 0 || pos >= v->count || v->data[pos].type != tok::kVariable ||
        v->data[pos].value.variable == nullptr) {
        globalError.Set(kErrInternal, "EvalVariable: Tokenlist doesn't start with VARIABLE");
        return nullptr;
    }
    Variable* var = v->data[pos].value.variable;
    ++pos;
    // Without a DOT the record is returned as it is, with its cached object kept.
    if (pos >= v->count || v->data[pos].type != tok::kDot) return var;

    // A chain: the top object is looked up afresh.
    var->ForgetObject();
    ZblObject* top = var->GetZblObject();
    if (top == nullptr) return nullptr;
    const ChainWalk walk = WalkChain(*v, pos, top);
    if (walk.stop == ChainStop::NoName || walk.stop == ChainStop::NoPart) {
        RecordChainError(walk);
        return nullptr;
    }
    ZblObject* current = walk.reached;
    if (current != top) {
        // The record now caches the inner object instead of the top one. That is why a chain
        // starts with ForgetObject: otherwise the next evaluation would begin its walk at the
        // inner object.
        var->useObj = current;
        // This is the id of the outermost object, not of the direct parent: for x.a.b it is that
        // of x.
        current->motherid = top->id;
    }
    current->SetWriteProtection();
    return var;
}

void RecordChainError(const ChainWalk& walk) {
    std::string text = walk.stop == ChainStop::NoName ? "EvalVariable: DOT without NEWSTRING\n"
                                                      : "EvalVariable: Component doesn't exist\n";
    text += walk.reached->Name();
    globalError.Set(kErrComponentNotFound, text.c_str());
}

// For the tokens x . a . b the walk starts at position 1. If a and b are both objects, it reaches
// b and leaves pos at 5; if b is numeric, it returns a with DataPart and pos 4, so that the caller
// can go on with b.
ChainWalk WalkChain(const Vector<TokenElement>& v, zbllong& pos, ZblObject* top) {
    ZblObject* current = top;
    while (pos < v.count && v.data[pos].type == tok::kDot) {
        ++pos;
        const char* name = pos < v.count ? ChainName(v.data[pos]) : nullptr;
        if (name == nullptr) return {current, ChainStop::NoName};
        Component* c = current->GetComponent(name);
        if (c == nullptr) return {current, ChainStop::NoPart};
        ZblObject* nested = c->object();
        if (nested == nullptr) return {current, ChainStop::DataPart};  // pos on the part's name
        current = nested;
        ++pos;
    }
    return {current, ChainStop::End};
}

// ---- Lookups ----

bool IsPlainName(const char* name) {
    if (name == nullptr) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // An empty name fails here, because its first character is the terminator.
    if (!letter(name[0])) return false;
    for (const char* p = name + 1; *p != '\0'; ++p) {
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    }
    return true;
}

Macro* GetMacro(SortedByName<Macro>* list, const char* name) {
    if (list == nullptr || name == nullptr) return nullptr;
    if (Macro* m = list->Find(name)) return m;
    // A name that is not a plain identifier never comes from the library
    // index: it is not looked up there, so it cannot name a path.
    // Without a loader the index entry is kept for later.
    if (!IsPlainName(name) || loadMacroHook == nullptr) return nullptr;
    std::optional<std::string> dir = z4ml.getdir(name);
    if (!dir) return nullptr;
    Z4Filename path;
    path.setname(dir->c_str(), name);
    // The loader's result is not used. The second search decides, so a file that does not define
    // the name gives null.
    loadMacroHook(path.getname().c_str(), 1);
    return list->Find(name);
}

ZblObject* GetZblObject(Liste<ZblObject*>* list, const char* name) {
    zbllong pos;
    return GetZblObject(list, name, pos);
}

ZblObject* GetZblObject(Liste<ZblObject*>* list, const char* name, zbllong& pos) {
    return FindObjectByName(list, name, pos);
}

ZblObject* GetZblObject(Liste<ZblObject*>* list, zbllong id) {
    zbllong pos = -1;
    return FindObjectById(list, id, pos);
}

ZblObject* GetZblObject(Liste<ZblObject*>* list, zbllong id, zbllong& pos) {
    return FindObjectById(list, id, pos);
}

int DeleteZblObject(Liste<ZblObject*>* list, const char* name) {
    zbllong pos;
    // pos is used only after a hit.
    if (GetZblObject(list, name, pos) == nullptr) return 0;
    // Objects behind the removed one move down by one position, and Variable records bound by
    // position are not adjusted here.
    return list->loesche(pos);
}

ZblObject* GetContainerZblObject(Liste<ZblObject*>* list, zbllong id) {
    // The whole list is searched for a direct match before any nested objects are, so a top-level
    // object wins over an earlier one that merely contains the id.
    if (ZblObject* obj = GetZblObject(list, id)) return obj;
    if (list == nullptr) return nullptr;
    for (auto* node = list->head; node != nullptr; node = node->next) {
        if (node->value != nullptr && node->value->ContainsZblObject(id) != nullptr)
            return node->value;
    }
    return nullptr;
}

void CopyZblObjectList(Liste<ZblObject*>* to, Liste<ZblObject*>* from) {
    if (to == nullptr || from == nullptr) return;
    // The count is taken first, so that a list copied onto itself gets each
    // of its objects once.
    const int n = from->count;
    auto* node = from->head;
    ListAppender append(to);
    for (int k = 0; k < n && node != nullptr; ++k, node = node->next) {
        const char* name = node->value != nullptr ? node->value->Name() : kTmpName;
        // Names keep their order, so when the target starts empty, position k has the same name in
        // both lists and a binding by position fits either. A list of three copied onto itself
        // ends with six entries.
        append.Append(new ZblObject(name));
    }
}

}  // namespace zbl
