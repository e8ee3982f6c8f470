#include "stmtcache.h"

#include <memory>

#include "actions.h"
#include "blocks.h"
#include "globlist.h"
#include "objdirectory.h"
#include "object.h"
#include "operate.h"
#include "variable.h"
#include "xindex.h"
#include "xreal.h"
#include "runswitches.h"
#include "zblassert.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

namespace {

using StepKind = StatementCache::StepKind;
using enum StatementCache::StepKind;
constexpr int kMaxDepth = StatementCache::kMaxDepth;
// Steps of one statement.
constexpr int kMaxSteps = 1024;

// Precedence of the prefix sign, between OP_TMD and OP_P (zorbel.y).
constexpr int kPrefixLevel = 9;

// Binding level of the covered binary operator tokens (zorbel.y: %left
// OP_OR, OP_AND, OP_EQ, OP_REL, OP_PM, OP_MD, OP_TMD, %right OP_P); 0 for
// every other token. Sequence and concatenation are not covered.
int Level(int type) {
    switch (type) {
        case tok::kOpOr:
            return 1;
        case tok::kOpAnd:
            return 2;
        case tok::kOpEq:
            return 3;
        case tok::kOpRel:
            return 4;
        case tok::kOpPM:
            return 6;
        case tok::kOpMD:
            return 7;
        case tok::kOpTMD:
            return 8;
        case tok::kOpP:
            return 10;
        default:
            return 0;
    }
}

// Operator codes that on two single real numbers neither record an error
// nor warn (operate.cpp: the element kernels, && and || as the product and
// sum tested against 1, and the power of two numbers).
bool CoveredCode(zbllong code) {
    switch (code) {
        case opc::kPlus:
        case opc::kMinus:
        case opc::kElemMul:
        case opc::kMatMul:
        case opc::kTransMul:
        case opc::kDivide:
        case opc::kModulo:
        case opc::kEqual:
        case opc::kNotEqual:
        case opc::kLess:
        case opc::kGreater:
        case opc::kLessEq:
        case opc::kGreaterEq:
        case opc::kAnd:
        case opc::kOr:
        case opc::kPower:
            return true;
        default:
            return false;
    }
}

bool IsHeader(int type) {
    return type == tok::kIf || type == tok::kWhile || type == tok::kUntil || type == tok::kCase;
}

// Tokens after an assignment at which the parser reduces the whole
// statement, with no lexer work in between that an action could see: a line
// end or NOP (delivered as they are), endo (the cursor goes back to the
// while, which is delivered), the end of the list, and the headers.
bool EndsAssignment(int type) {
    return type == tok::kNewline || type == tok::kNop || type == tok::kEndo || type == tok::kEnd ||
           IsHeader(type);
}

// A recursive-descent reading of one expression into steps, by precedence
// climbing with the grammar's levels and associativity, so that the steps
// come in the order of the parser's reductions.
class ExpressionReader {
  public:
    ExpressionReader(const Vector<TokenElement>& v, zbllong pos,
                     std::vector<StatementCache::Step>& out)
        : v_(v), pos_(pos), out_(out) {}

    // Reads an expression of operators binding at least minLevel.
    bool Expression(int minLevel) {
        if (!Operand()) return false;
        for (;;) {
            const int type = Type();
            const int level = Level(type);
            if (level == 0 || level < minLevel) return true;
            if (!CoveredCode(v_.data[pos_].value.code)) return false;
            const zbllong at = pos_++;
            // ^ is right-associative, the others left-associative.
            if (!Expression(type == tok::kOpP ? level : level + 1)) return false;
            if (!Emit(kStepBinary, at, -1)) return false;
        }
    }

    zbllong pos() const { return pos_; }
    int depth() const { return maxDepth_; }

  private:
    int Type() const { return pos_ < v_.count ? v_.data[pos_].type : -1; }

    bool Operand() {
        const int type = Type();
        const zbllong at = pos_;
        switch (type) {
            case tok::kVariable:
                ++pos_;
                return Emit(kStepVariable, at, 1);
            case tok::kConstant:
                ++pos_;
                return Emit(kStepNumber, at, 1);
            case tok::kOpPM:
                ++pos_;
                // The sign takes the operand with what binds tighter than it.
                if (!Expression(kPrefixLevel + 1)) return false;
                return Emit(kStepSign, at, 0);
            case tok::kLParen:
                ++pos_;
                if (!Expression(1)) return false;
                if (Type() != tok::kRParen) return false;
                ++pos_;
                return true;
            default:
                return false;
        }
    }

    // Appends a step; change is what it does to the number of values held.
    bool Emit(StepKind kind, zbllong token, int change) {
        if (out_.size() >= static_cast<std::size_t>(kMaxSteps)) return false;
        out_.push_back({kind, token});
        depth_ += change;
        if (depth_ > maxDepth_) maxDepth_ = depth_;
        return maxDepth_ <= kMaxDepth;
    }

    const Vector<TokenElement>& v_;
    zbllong pos_;
    std::vector<StatementCache::Step>& out_;
    int depth_ = 0;
    int maxDepth_ = 0;
};

// Resolves the binding of var in the current frame as the lexer would when
// it delivers the token (Variable::GetZblObject, which write-protects the
// object), but only where that cannot record an error. A binding resolved
// already stays. False when it is not bound and cannot be resolved quietly.
bool ResolveQuietly(Variable* var) {
    if (var == nullptr) return false;
    if (var->useObj != nullptr) return true;
    if (var->index < 0 || objList == nullptr || var->index >= objList->count ||
        ObjectAtPosition(objList, var->index) == nullptr)
        return false;
    return var->GetZblObject() != nullptr;
}

// One real number in a numeric array: the operand operate() takes without
// any check that could fail.
bool HoldsOneNumber(const ZblObject* o) {
    if (o == nullptr || o->defaultComponent == nullptr || o->defaultComponent->type != kCompReal)
        return false;
    const ZblReal<double>* a = o->defaultDouble;
    if (a == nullptr || a->getptr() == nullptr) return false;
    // With an element block, a single-element shape is hasdata() too.
    return a->shape().isscalar();
}

// The value of a statement's expression (steps[0..values-1]) on the numbers
// themselves, every operand holding one real number: what the actions give.
double EvaluateNumbers(const Vector<TokenElement>& v, const StatementCache::Step* steps,
                       int values) {
    double stack[kMaxDepth];
    int top = 0;
    for (int i = 0; i < values; ++i) {
        const StatementCache::Step& s = steps[i];
        const TokenElement& t = v.data[s.token];
        switch (s.kind) {
            case kStepVariable:
                stack[top++] = t.value.variable->useObj->defaultDouble->getptr()[0];
                break;
            case kStepNumber:
                stack[top++] = t.value.number;
                break;
            case kStepSign:
                if (t.value.code == opc::kMinus) stack[top - 1] = minus(stack[top - 1]);
                break;
            default:
                --top;
                ScalarOperation(stack[top - 1], stack[top], static_cast<int>(t.value.code),
                                &stack[top - 1]);
                break;
        }
    }
    return stack[0];
}

// The lexer's statement state of the current run.
struct RunState {
    const GlobalList* list = nullptr;  // the run's list (its cache is kept there)
    StatementCache* cache = nullptr;   // null until the run loops
    bool boundary = false;             // the parser has reduced all it read
    zbllong headerClose = -1;          // position of the ")" of the control
                                       // header being read, or -1
};
RunState run;
bool enabled = true;
std::uint64_t cachedRuns = 0;
// Changes whenever a run of the parser starts or ends and whenever the
// parser is given a token: between two changes only compiled statements
// and the lexer's own moves have run, and neither rebinds tokens.
std::uint64_t generation = 1;

// Runs the statement's actions in the parser's order, or returns false
// with nothing done that a script could see. The statement may run when
// every binding it reads is resolved (so that reading it has no side
// effect), its target is bound, a case header is inside a switch, and every
// operand holds one real number. Operands are tested as they are read:
// before the first one that fails only values were made (variables read,
// numbers taken from the pool, operators on single numbers), and they are
// released again. A statement that ran at the current stamp has its
// operands tested already: since then only compiled statements ran, which
// bind nothing and store single numbers only.
bool Execute(const Vector<TokenElement>& v, StatementCache::Entry& e,
             const StatementCache::Step* steps) {
    const StatementCache::Step& last = steps[e.steps - 1];
    const TokenElement& lastToken = v.data[last.token];
    const bool tested = e.verified == generation;
    if (!tested) {
        // A procedure body's bindings are forgotten at every call: they are
        // resolved here, in token order, as the lexer resolves them.
        if (last.kind == kStepAssign && !ResolveQuietly(lastToken.value.variable)) return false;
        // An endo whose partner is no position would record an error in the
        // lexer before the parser reduced the statement.
        if (e.end < v.count && v.data[e.end].type == tok::kEndo) {
            const zbllong partner = v.data[e.end].value.code;
            if (partner < 0 || partner >= v.count) return false;
        }
    }
    // The lexer counts the switches it passes, so this is tested every time.
    if (lastToken.type == tok::kCase && switchcount == 0) return false;
    const int values = e.steps - 1;
    if (tested && e.numbers) {
        if (last.kind != kStepAssign) {
            if (EvaluateNumbers(v, steps, values) == 0.0)
                JumpOnFalse(lastToken.value.code, lastToken.type == tok::kCase);
            return true;
        }
        // The target may have taken another value's components since. A
        // raised interrupt goes the long way, where AssignVariable takes it
        // and stores nothing.
        if (e.ownPosition && !InterruptPending()) {
            if (double* element = lastToken.value.variable->useObj->AssignableSingleNumber()) {
                *element = EvaluateNumbers(v, steps, values);
                return true;
            }
        }
    }
    ZblObject* stack[kMaxDepth];
    int top = 0;
    for (int i = 0; i < values; ++i) {
        const StatementCache::Step& s = steps[i];
        const TokenElement& t = v.data[s.token];
        switch (s.kind) {
            case kStepVariable: {
                Variable* var = t.value.variable;
                if (!tested && (!ResolveQuietly(var) || !HoldsOneNumber(var->useObj))) {
                    while (top > 0) DropValue(stack[--top]);
                    return false;
                }
                stack[top++] = VariableValue(var);
                break;
            }
            case kStepNumber:
                stack[top++] = NumberValue(t.value.number);
                break;
            case kStepSign:
                stack[top - 1] = PrefixSign(stack[top - 1], t.value.code);
                break;
            default:
                --top;
                stack[top - 1] = Binary(stack[top - 1], stack[top], t.value.code);
                break;
        }
    }
    if (last.kind == kStepAssign) {
        // AssignVariable looks for the object bearing the name unless the
        // target is the object at its own position.
        const Variable* var = lastToken.value.variable;
        if (!tested)
            e.ownPosition = var->index >= 0 && ObjectAtPosition(objList, var->index) == var->useObj;
        e.verified = generation;
        AssignVariable(lastToken.value.variable, stack[0]);
    } else {
        e.verified = generation;
        ControlHeader(lastToken.type, stack[0], lastToken.value.code);
    }
    return true;
}

}  // namespace

// ---- Compiling ----

namespace {

// Whether the n steps of a statement may run on the numbers themselves:
// every sign is + or -, and an assignment's value is a temporary (made by an
// operator, a sign - or a literal), not an operand's own object, which the
// assignment would copy with all its components.
bool RunsOnNumbers(const Vector<TokenElement>& v, const StatementCache::Step* steps,
                   std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const zbllong code = v.data[steps[i].token].value.code;
        if (steps[i].kind == kStepSign && code != opc::kPlus && code != opc::kMinus) return false;
    }
    if (steps[n - 1].kind != kStepAssign) return true;
    // The step that made the value, past the signs + that hand it on.
    std::size_t k = n - 2;
    while (k > 0 && steps[k].kind == kStepSign && v.data[steps[k].token].value.code == opc::kPlus)
        --k;
    return steps[k].kind != kStepVariable;
}

}  // namespace

bool StatementCache::Compile(const Vector<TokenElement>& v, zbllong pos, Entry& e) {
    const std::size_t firstStep = steps_.size();
    e = Entry{};
    e.state = -1;
    const int type = v.data[pos].type;
    bool ok = false;
    zbllong end = 0;
    zbllong checked = 0;
    if (type == tok::kVariable) {
        // VARIABLE '=' e, then a token that ends the statement.
        if (pos + 1 < v.count && v.data[pos + 1].type == tok::kAssign) {
            ExpressionReader reader(v, pos + 2, steps_);
            if (reader.Expression(1) && reader.pos() < v.count &&
                EndsAssignment(v.data[reader.pos()].type)) {
                steps_.push_back({kStepAssign, pos});
                end = reader.pos();
                checked = end - pos + 1;  // with the terminator
                ok = true;
            }
        }
    } else if (IsHeader(type)) {
        // keyword '(' e ')'
        if (pos + 1 < v.count && v.data[pos + 1].type == tok::kLParen) {
            ExpressionReader reader(v, pos + 2, steps_);
            if (reader.Expression(1) && reader.pos() < v.count &&
                v.data[reader.pos()].type == tok::kRParen) {
                steps_.push_back({kStepHeader, pos});
                end = reader.pos() + 1;
                checked = end - pos;
                ok = true;
            }
        }
    }
    const std::size_t n = steps_.size() - firstStep;
    if (!ok || n > static_cast<std::size_t>(kMaxSteps)) {
        steps_.resize(firstStep);
        return false;
    }
    CheckSteps(steps_.data() + firstStep, n, pos, end);
    e.state = 1;
    e.numbers = RunsOnNumbers(v, steps_.data() + firstStep, n);
    e.steps = static_cast<std::uint16_t>(n);
    e.first = static_cast<std::uint32_t>(firstStep);
    e.types = static_cast<std::uint32_t>(types_.size());
    // The empty statements after it are passed over with it.
    zbllong next = end;
    while (next < v.count && (v.data[next].type == tok::kNewline || v.data[next].type == tok::kNop))
        ++next;
    if (next - pos > checked) checked = next - pos;
    e.end = end;
    e.next = next;
    e.checked = checked;
    for (zbllong i = 0; i < checked; ++i) types_.push_back(v.data[pos + i].type);
    return true;
}

// pos and end are read only by the checks, which a Release build leaves out.
void StatementCache::CheckSteps(const Step* steps, std::size_t n, [[maybe_unused]] zbllong pos,
                                [[maybe_unused]] zbllong end) {
    ZBL_ASSERT(n >= 1);
    for (std::size_t i = 0; i < n; ++i) ZBL_ASSERT(steps[i].token >= pos && steps[i].token < end);
    int depth = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Only the last step takes the value.
        ZBL_ASSERT(steps[i].kind < kStepAssign);
        switch (steps[i].kind) {
            case kStepVariable:
            case kStepNumber:
                ++depth;
                ZBL_ASSERT(depth <= kMaxDepth);
                break;
            case kStepSign:
                ZBL_ASSERT(depth >= 1);
                break;
            default:  // kStepBinary
                ZBL_ASSERT(depth >= 2);
                --depth;
                break;
        }
    }
    ZBL_ASSERT(depth == 1);
    ZBL_ASSERT(steps[n - 1].kind == kStepAssign || steps[n - 1].kind == kStepHeader);
}

bool StatementCache::Matches(const Vector<TokenElement>& v, zbllong pos, const Entry& e) const {
    if (pos + e.checked > v.count) return false;
    const int* types = types_.data() + e.types;
    const TokenElement* t = v.data + pos;
    for (zbllong i = 0; i < e.checked; ++i) {
        if (t[i].type != types[i]) return false;
    }
    return true;
}

StatementCache::Entry* StatementCache::FindSlow(const Vector<TokenElement>& v, zbllong pos,
                                                std::uint64_t stamp) {
    if (count_ != v.count) Reset(v.count);
    if (pos < 0 || pos >= count_) return nullptr;
    Entry* e = &entries_[static_cast<std::size_t>(pos)];
    // Rebound tokens (other types) make the statement compile again. The
    // binding passes run only outside a run's own statements, so the types
    // are compared once for every stamp.
    if (e->state == 1 && e->stamp != stamp) {
        if (!Matches(v, pos, *e)) e->state = 0;
    }
    if (e->state == 0) {
        // Statements compiled again and again (their list rebound each
        // time) start the whole list afresh now and then.
        if (steps_.size() > 16 * static_cast<std::size_t>(count_) + 4096) {
            Reset(v.count);
            e = &entries_[static_cast<std::size_t>(pos)];
        }
        Compile(v, pos, *e);
    }
    if (e->state != 1) return nullptr;
    e->stamp = stamp;
    return e;
}

void StatementCache::Reset(zbllong count) {
    count_ = count;
    entries_.assign(static_cast<std::size_t>(count_ > 0 ? count_ : 0), Entry{});
    steps_.clear();
    types_.clear();
}

// ---- The lexer's part ----

bool RunCachedStatement() {
    if (!run.boundary || run.cache == nullptr || !enabled || vmkdebug || globalError.isSet)
        return false;
    GlobalList& list = parselist;
    const Vector<TokenElement>& v = *list.tokens;
    bool moved = false;
    // Statement after statement while nothing else is due: a pending jump,
    // an interrupt, the end of the list and every token that is not a
    // covered statement go back to the lexer.
    while (list.pos >= 0 && list.pos < v.count && list.jump == 0 && !InterruptPending() &&
           !globalError.isSet) {
        // An empty statement changes nothing at a boundary: the parser would
        // shift it and reduce it and the block back to the state it is in.
        const int type = v.data[list.pos].type;
        if (type == tok::kNewline || type == tok::kNop) {
            ++list.pos;
            moved = true;
            continue;
        }
        StatementCache::Entry* e = run.cache->Find(v, list.pos, generation);
        if (e == nullptr) break;
        parselistAtCompiledStatement = true;
        const bool ran = Execute(v, *e, run.cache->StepsOf(*e));
        parselistAtCompiledStatement = false;
        if (!ran) break;
        list.pos = e->next;
        ++cachedRuns;
        moved = true;
    }
    return moved;
}

void NoteDelivered(int type) {
    ++generation;
    run.boundary = type == tok::kNewline || type == tok::kNop;
    if (run.cache == nullptr) return;
    // The parser reduces a control header at its ")" without a lookahead
    // (zorbel.y: the state after the ")" has only that reduction), so the
    // token after it starts a statement. The ")" is found by counting from
    // the "(" after the keyword, which the structure check requires.
    const GlobalList& list = parselist;
    if (IsHeader(type)) {
        run.headerClose = -1;
        const Vector<TokenElement>& v = *list.tokens;
        zbllong depth = 0;
        for (zbllong i = list.pos; i < v.count; ++i) {
            const int t = v.data[i].type;
            if (t == tok::kLParen) {
                ++depth;
            } else if (t == tok::kRParen && --depth == 0) {
                run.headerClose = i;
                break;
            }
            if (depth <= 0) break;
        }
    } else if (type == tok::kRParen && list.pos - 1 == run.headerClose) {
        run.boundary = true;
        run.headerClose = -1;
    }
}

void NoteLoop() {
    if (run.cache != nullptr || run.list == nullptr) return;
    KeepStatements(*run.list);
    run.cache = run.list->statementCache.get();
}

void KeepStatements(const GlobalList& list) {
    if (!list.statementCache) list.statementCache = std::make_unique<StatementCache>();
}

StatementCacheScope::StatementCacheScope(const GlobalList& list)
    : list_(run.list), cache_(run.cache), boundary_(run.boundary), headerClose_(run.headerClose) {
    ++generation;
    run.list = &list;
    run.cache = list.statementCache.get();
    run.boundary = true;
    run.headerClose = -1;
}

StatementCacheScope::~StatementCacheScope() {
    ++generation;
    run.list = list_;
    run.cache = cache_;
    run.boundary = boundary_;
    run.headerClose = headerClose_;
}

void SetStatementCache(bool on) {
    enabled = on;
}

std::uint64_t CachedStatementRuns() {
    return cachedRuns;
}

}  // namespace zbl
