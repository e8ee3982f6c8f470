// The shared conventions of command handlers: count, kind and shape checks,
// conversion of scalars to whole numbers, result objects, and the flag rule
// that decides whether a handler sees copies or the caller's objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "../common/error_record_test.h"
#include "cast.h"
#include "function.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "xmask.h"
#include "xreal.h"
#include "xtime.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;

// A one-element numeric argument or part. The array goes into the new object and the object to the
// caller, who deletes it or gives it to an ArgList or a composite. A null name makes an unnamed
// temporary, as most of the count checks use.
ZblObject* Number(const char* name, double v) {
    auto* a = new Real(1);
    (*a)[0] = v;
    return new ZblObject(a, name);
}

// The text counterpart of Number: one element holding t, with the same ownership.
ZblObject* Text(const char* name, const char* t) {
    auto* a = new ZblChar(1);
    (*a)[0] = zblstring(t);
    return new ZblObject(a, name);
}

// The recorded text ends with the handler's message.
bool RecordedEndsWith(const char* message) {
    // With nothing recorded the text pointer is null, and building a std::string from null is
    // undefined, so a missing error becomes a plain false here and a readable test failure.
    if (globalError.text == nullptr) return false;
    const std::string t = globalError.text;
    const std::string m = message;
    // The length test must come first: sizes are unsigned, so a recorded text of 2 characters
    // against a message of 3 would give a huge start position instead of -1, and compare would
    // throw.
    return t.size() >= m.size() && t.compare(t.size() - m.size(), m.size(), m) == 0;
}

// An argument list that owns its objects (protected ones included).
class ArgList {
  public:
    // Deletes what the nodes hold at the end of the test, not what was added. A by-value call puts
    // a copy in place of a protected argument, so the replaced original is no longer reached from
    // here and the test has to destroy it itself.
    ~ArgList() {
        for (auto* n = list.head; n != nullptr; n = n->next) Destroy(n->value);
    }
    // Appends at the end, since the position given is the current count, and returns the same
    // pointer. Tests keep that pointer to check later by identity whether the list still holds
    // their object.
    ZblObject* Add(ZblObject* o) {
        list.fuegeEin(o, list.count);
        return o;
    }
    // The protection is lifted before the delete, so a test may protect an argument and still
    // leave it to the destructor. It is static because tests also call it for originals that have
    // dropped out of the list.
    static void Destroy(ZblObject* o) {
        o->DelWriteProtection();
        delete o;
    }
    Liste<ZblObject*> list;
};

class HandlerConv : public zbl_test::ErrorRecordTest {};

TEST_F(HandlerConv, CountChecks) {
    // The bounds lo and hi are both inclusive: with 1 to 3 allowed, counts 1 and 3 pass and 4
    // fails. The last row allows exactly zero arguments.
    struct Case {
        int n, lo, hi;
        bool ok;
    } cases[] = {{0, 1, 1, false}, {1, 1, 1, true},  {2, 1, 1, false}, {1, 1, 3, true},
                 {3, 1, 3, true},  {4, 1, 3, false}, {0, 0, 0, true}};
    for (const Case& c : cases) {
        ArgList args;
        for (int i = 0; i < c.n; ++i) args.Add(Number(nullptr, i));
        EXPECT_EQ(CheckArgCount(&args.list, c.lo, c.hi, "xaSum: Must be 1, 2 or 3"), c.ok) << c.n;
        EXPECT_EQ(globalError.isSet, c.ok ? 0 : 1) << c.n;
        if (!c.ok) {
            EXPECT_EQ(globalError.code, kErrArgCount);
            EXPECT_TRUE(RecordedEndsWith("\nxaSum: Must be 1, 2 or 3"));
        }
        // The record keeps the first failure, so without clearing it the next case would be judged
        // by the error of this one.
        globalError.Clear();
    }
    ArgList two;
    two.Add(Number(nullptr, 1));
    two.Add(Number(nullptr, 2));
    // The braces give a list of allowed counts, not a range: 2 lies between 1 and 3 and is still
    // refused. Adding a third argument below makes the same call pass.
    EXPECT_FALSE(CheckArgCount(&two.list, {1, 3}, "trans: Must be 1 or 3"));
    // The first failure is the one kept.
    EXPECT_FALSE(CheckArgCount(&two.list, 5, 5, "later: Must be 5"));
    EXPECT_TRUE(RecordedEndsWith("trans: Must be 1 or 3"));
    globalError.Clear();
    two.Add(Number(nullptr, 3));
    EXPECT_TRUE(CheckArgCount(&two.list, {1, 3}, "trans: Must be 1 or 3"));
    // A null list counts as having no arguments.
    EXPECT_EQ(ArgCount(nullptr), 0);
}

TEST_F(HandlerConv, KindChecks) {
    ArgList args;
    ZblObject* num = args.Add(Number("x", 1));
    ZblObject* txt = args.Add(Text("s", "abc"));
    ZblObject* empty = args.Add(new ZblObject("e"));
    // A composite whose first part is numeric is numeric.
    ZblObject* comp = args.Add(new ZblObject("c"));
    // The part goes in at position 0, and that is what gives the composite its default numeric
    // array. The checks below rely on it: RealOf(comp) has to be that array and not null.
    comp->InsertComponent(0, new Component(Number("inner", 4)));
    ZblObject* mask = args.Add(new ZblObject(new ZblMask(2), "m"));
    ZblObject* time = args.Add(new ZblObject(new ZblTime(2), "t"));

    EXPECT_EQ(RealOf(num), num->defaultDouble);
    EXPECT_EQ(RealOf(comp), comp->defaultDouble);
    EXPECT_NE(RealOf(comp), nullptr);
    EXPECT_NE(TextOf(txt), nullptr);
    EXPECT_NE(MaskOf(mask), nullptr);
    EXPECT_NE(TimeOf(time), nullptr);
    for (ZblObject* o : {txt, empty, mask, time}) EXPECT_EQ(RealOf(o), nullptr) << o->Name();
    for (ZblObject* o : {num, empty, comp, mask}) EXPECT_EQ(TextOf(o), nullptr) << o->Name();
    EXPECT_EQ(RealOf(nullptr), nullptr);

    // Indexes follow the order of the Add calls above: 0 numeric, 1 text, 2 empty, 3 composite, 4
    // mask, 5 time. Index 9 lies past the end and has to give the same code as an argument of the
    // wrong kind, not a crash. Inserting an argument earlier in the list shifts this table.
    struct Case {
        int index;
        int kind;  // 0 numeric, 1 text, 2 mask, 3 time
        zbllong code;
    } failing[] = {{1, 0, kErrNotNumeric}, {2, 0, kErrNotNumeric}, {0, 1, kErrNotText},
                   {2, 1, kErrNotText},    {0, 2, kErrNotMask},    {0, 3, kErrNotTime},
                   {9, 0, kErrNotNumeric}};
    for (const Case& c : failing) {
        const bool got = c.kind == 0   ? NumericArg(&args.list, c.index, "f: arg") != nullptr
                         : c.kind == 1 ? TextArg(&args.list, c.index, "f: arg") != nullptr
                         : c.kind == 2 ? MaskArg(&args.list, c.index, "f: arg") != nullptr
                                       : TimeArg(&args.list, c.index, "f: arg") != nullptr;
        EXPECT_FALSE(got) << c.index << ' ' << c.kind;
        EXPECT_EQ(globalError.code, c.code) << c.index << ' ' << c.kind;
        EXPECT_TRUE(RecordedEndsWith("f: arg"));
        globalError.Clear();
    }
    // The passing half: each checker returns the very pointer its plain lookup gives, so nothing
    // is copied, and the error record stays untouched.
    EXPECT_EQ(NumericArg(&args.list, 0, "f"), num->defaultDouble);
    EXPECT_EQ(TextArg(&args.list, 1, "f"), TextOf(txt));
    EXPECT_EQ(NumericArg(&args.list, 3, "f"), comp->defaultDouble);
    EXPECT_EQ(MaskArg(&args.list, 4, "f"), MaskOf(mask));
    EXPECT_EQ(TimeArg(&args.list, 5, "f"), TimeOf(time));
    EXPECT_FALSE(globalError.isSet);
    EXPECT_STREQ(TextValueOf(*TextOf(txt)), "abc");
}

TEST_F(HandlerConv, Shapes) {
    struct Case {
        ZblIndex shape;
        bool scalar, vector, matrix;
    } cases[] = {
        {ZblIndex(1, 1, 1, 1, 1, 1, 1, 1), true, true, true},
        {ZblIndex(5, 1, 1, 1, 1, 1, 1, 1), false, true, true},
        {ZblIndex(1, 5, 1, 1, 1, 1, 1, 1), false, false, true},  // a row is no vector
        {ZblIndex(3, 2, 1, 1, 1, 1, 1, 1), false, false, true},
        {ZblIndex(1, 1, 2, 1, 1, 1, 1, 1), false, false, false},
        {ZblIndex(2, 2, 1, 1, 1, 1, 1, 2), false, false, false},
    };
    // Each shape is judged by its extents alone; the elements are never set. A scalar also counts
    // as a vector and a matrix, and an extent above 1 in the third or a later dimension rules out
    // all three.
    for (const Case& c : cases) {
        const Real a(c.shape);
        EXPECT_EQ(IsScalar(a), c.scalar) << a.dimension();
        EXPECT_EQ(IsVector(a), c.vector) << a.dimension();
        EXPECT_EQ(IsMatrix(a), c.matrix) << a.dimension();
    }
    // Require hands its condition back and records the code and message only when it is false, so
    // a handler can test and report in one expression.
    EXPECT_TRUE(Require(true, kErrDimension, "unused"));
    EXPECT_FALSE(globalError.isSet);
    EXPECT_FALSE(Require(false, kErrDimension, "xaSum: second argument must be scalar"));
    EXPECT_EQ(globalError.code, kErrDimension);
}

TEST_F(HandlerConv, RoundingAndTruncation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Ties round upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2, while -2.6 gives -3.
    // Truncation drops the fraction towards zero. The value just below 0.5 catches a plain floor(x
    // + 0.5), because that sum rounds to 1.0 in double arithmetic and would yield 1. The range is
    // tested on the result: 2147483647.5 rounds to 2^31 and is invalid, yet truncates to a valid
    // number.
    struct Case {
        double x;
        zbllong rounded, truncated;
    } cases[] = {
        {2.5, 3, 2},
        {2.4, 2, 2},
        {2.9, 3, 2},
        {-2.5, -2, -2},
        {-2.6, -3, -2},
        {-0.5, 0, 0},
        {0.49999999999999994, 0, 0},  // the largest double below 0.5
        {1.49, 1, 1},
        {2147483647.4, 2147483647, 2147483647},
        {2147483647.5, kCastInvalid, 2147483647},  // rounds past the 32-bit range
        {-2147483648.5, INT32_MIN, INT32_MIN},
        {-2147483649.0, kCastInvalid, kCastInvalid},
        {1e300, kCastInvalid, kCastInvalid},
        {nan, kCastInvalid, kCastInvalid},
        {inf, kCastInvalid, kCastInvalid},
        {-inf, kCastInvalid, kCastInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToLong(c.x), c.rounded) << c.x;
        EXPECT_EQ(TruncToLong(c.x), c.truncated) << c.x;
    }
    // RoundHalfUp stays in floating point, so NaN and the infinities pass through; only the
    // conversion to a whole number turns them into kCastInvalid.
    EXPECT_TRUE(std::isnan(RoundHalfUp(nan)));
    EXPECT_EQ(RoundHalfUp(inf), inf);
    EXPECT_EQ(RoundHalfUp(-inf), -inf);
}

TEST_F(HandlerConv, ScalarsAndDimensionNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Dimensions count from 1 for the user and from 0 inside, so the result is the rounded value
    // less 1: 1.5 rounds to 2 and gives 1, 0.4 rounds to 0 and gives -1. Negative results come
    // back as they are, so the caller has to check the range. An invalid number stays exactly
    // kCastInvalid, without the 1 taken off.
    struct Case {
        double x;
        zbllong dim;
    } cases[] = {
        {1, 0}, {8, 7}, {1.5, 1}, {0.4, -1}, {-3, -4}, {nan, kCastInvalid}, {1e12, kCastInvalid}};
    for (const Case& c : cases) {
        Real a(1);
        a[0] = c.x;
        EXPECT_EQ(DimensionOf(a), c.dim) << c.x;
    }
    Real m(2, 2);
    m[0] = 2.5;
    m[1] = 9;
    EXPECT_EQ(ScalarOf(m), 2.5);  // element 0 of the first column
    EXPECT_EQ(RoundedScalarOf(m), 3);
    EXPECT_FALSE(globalError.isSet);
    // Reading a scalar from an array without elements yields 0.0 and records an error. The value
    // alone can't be told from a real zero, so callers have to look at the record.
    const Real none;  // no elements
    EXPECT_EQ(ScalarOf(none), 0.0);
    EXPECT_EQ(globalError.code, kErrRange);

    // The index counts from 0, so 0 is "first" and 6 is "seventh". Anything outside that range,
    // negative numbers included, falls back to "further".
    EXPECT_STREQ(OrdinalWord(0), "first");
    EXPECT_STREQ(OrdinalWord(4), "fifth");
    EXPECT_STREQ(OrdinalWord(6), "seventh");
    EXPECT_STREQ(OrdinalWord(7), "further");
    EXPECT_STREQ(OrdinalWord(-1), "further");
}

TEST_F(HandlerConv, Results) {
    auto* a = new Real(3);
    ZblObject* r = FinishNumeric(a, "mean");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->Name(), "mean");
    // Equal pointers show that the object took over the array itself. The array must therefore not
    // be deleted separately; deleting r is enough.
    EXPECT_EQ(r->defaultDouble, a);
    EXPECT_EQ(r->writeprot, 0);
    delete r;

    auto* t = new ZblChar(2);
    ZblObject* s = TextResult(t, "strtok");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TextOf(s), t);
    delete s;
    // A null array gives a null object, so a failed computation can be passed straight on.
    EXPECT_EQ(NumericResult(nullptr, "x"), nullptr);

    // A pending error discards what was built (the leak checker sees a miss).
    globalError.Set(kErrNoConvergence, "eigsm : no convergence");
    EXPECT_EQ(FinishNumeric(new Real(4), "eigsm"), nullptr);
    ZblObject* c = CompositeResult("eigsm");
    AddPart(c, Number("values", 1));
    EXPECT_EQ(FinishObject(c), nullptr);
    globalError.Clear();

    // A composite: parts in order under their names, the first part's array
    // as its default numeric array.
    ZblObject* lu = CompositeResult("LU");
    EXPECT_EQ(lu->type, kObjEmpty);
    ZblObject* first = Number("lower", 1);
    // Remembered before the part is handed over, to show later that the composite's default array
    // is the first part's own array and not a copy.
    Real* firstArray = first->defaultDouble;
    AddPart(lu, first);
    AddPart(lu, Number("index", 2));
    AddPart(lu, nullptr);
    // Two parts, not three: adding a null part is ignored and leaves no gap in the numbering.
    ASSERT_EQ(lu->ComponentCount(), 2);
    // GetComponent writes the position it found into pos; starting at -1 makes sure that the 1
    // checked below was really set by the call.
    zbllong pos = -1;
    ASSERT_NE(lu->GetComponent("index", pos), nullptr);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(lu->GetComponent("lower")->object(), first);
    EXPECT_EQ(lu->defaultDouble, firstArray);
    EXPECT_EQ(FinishObject(lu), lu);
    delete lu;
    AddPart(nullptr, Number("orphan", 0));  // deleted, not leaked
}

// The messages CommandArgs composes: count texts from the allowed counts,
// kind texts in the command's wording, checks with the prefix.
TEST_F(HandlerConv, CommandArgsComposeTheMessages) {
    // Every count case below is judged against these two arguments, so a case passes only if it
    // allows 2. That is why the range 1 to 3 passes while the list {1, 3} fails.
    ArgList two;
    two.Add(Number("x", 1));
    two.Add(Text("s", "abc"));
    struct CountCase {
        bool (*check)(CommandArgs&);
        const char* message;  // null: the check passes
    } counts[] = {
        {[](CommandArgs& a) { return a.Count(1); }, "abs: Must be 1"},
        {[](CommandArgs& a) { return a.Count(1, 3); }, nullptr},
        {[](CommandArgs& a) { return a.Count(3, 5); }, "abs: Must be 3, 4 or 5"},
        {[](CommandArgs& a) { return a.Count(3, 4); }, "abs: Must be 3 or 4"},
        {[](CommandArgs& a) {
             return a.Count({1, 3});
         },
         "abs: Must be 1 or 3"},
        {[](CommandArgs& a) {
             return a.Count({1, 4, 5});
         },
         "abs: Must be 1, 4 or 5"},
        {[](CommandArgs& a) { return a.Count({2}); }, nullptr},
        {[](CommandArgs& a) { return a.Count(1, 1, "too less or too many arguments"); },
         "abs: too less or too many arguments"},
        {[](CommandArgs& a) { return a.Count({3}, "Must = 3"); }, "abs: Must = 3"},
    };
    for (const CountCase& c : counts) {
        CommandArgs args(&two.list, "abs");
        EXPECT_EQ(c.check(args), c.message == nullptr) << (c.message ? c.message : "passes");
        if (c.message != nullptr) {
            EXPECT_EQ(globalError.code, kErrArgCount);
            // The newline in front pins the start of the message: it has to fill the whole last
            // line of the record, so doubled or extra text before the command's prefix would fail
            // too.
            EXPECT_TRUE(RecordedEndsWith((std::string("\n") + c.message).c_str())) << c.message;
        } else {
            EXPECT_FALSE(globalError.isSet);
        }
        globalError.Clear();
    }

    // The wording decides what follows the prefix: the ordinal with one space, the ordinal with
    // two spaces, or nothing after the colon. The index counts from 0, so index 1 reads "second
    // argument", and an index past the known words reads "further argument".
    struct KindCase {
        ArgWording wording;
        int index;
        int kind;  // 0 numeric, 1 text, 2 mask, 3 time, 4 numeric or text
        zbllong code;
        const char* message;
    } kinds[] = {
        {ArgWording::kOrdinal, 1, 0, kErrNotNumeric, "\nxaSum: second argument"},
        {ArgWording::kWideOrdinal, 0, 1, kErrNotText, "\nxaSum:  first argument"},
        {ArgWording::kBare, 0, 2, kErrNotMask, "\nxaSum:"},
        {ArgWording::kOrdinal, 1, 3, kErrNotTime, "\nxaSum: second argument"},
        {ArgWording::kOrdinal, 2, 4, kErrArgType, "\nxaSum: third argument"},  // missing
        {ArgWording::kOrdinal, 9, 0, kErrNotNumeric, "\nxaSum: further argument"},
    };
    for (const KindCase& c : kinds) {
        CommandArgs args(&two.list, "xaSum", c.wording);
        const bool got = c.kind == 0   ? args.Numeric(c.index) != nullptr
                         : c.kind == 1 ? args.Text(c.index) != nullptr
                         : c.kind == 2 ? args.Mask(c.index) != nullptr
                         : c.kind == 3 ? args.Time(c.index) != nullptr
                                       : static_cast<bool>(args.NumericOrText(c.index));
        EXPECT_FALSE(got) << c.message;
        EXPECT_EQ(globalError.code, c.code) << c.message;
        EXPECT_TRUE(RecordedEndsWith(c.message)) << globalError.text;
        globalError.Clear();
    }

    CommandArgs args(&two.list, "dim");
    // Exactly one of the two pointers is set for a match, which tells the handler which kind it
    // got. For a missing argument the result converts to false, as the table above checks.
    const NumberOrText n = args.NumericOrText(0);
    EXPECT_EQ(n.number, RealOf(two.list[0]));
    EXPECT_EQ(n.text, nullptr);
    const NumberOrText t = args.NumericOrText(1);
    EXPECT_EQ(t.number, nullptr);
    EXPECT_EQ(t.text, TextOf(two.list[1]));
    EXPECT_EQ(args.Numeric(0), RealOf(two.list[0]));
    EXPECT_EQ(args[1], two.list[1]);
    // Indexing past the end gives null and records nothing, so optional arguments can be looked up
    // without a count check first.
    EXPECT_EQ(args[2], nullptr);
    EXPECT_TRUE(args.has(1));
    EXPECT_FALSE(args.has(2));
    EXPECT_TRUE(args.Require(true, kErrDimension, "unused"));
    EXPECT_FALSE(globalError.isSet);
    EXPECT_FALSE(args.Require(false, kErrDimension, "second argument must be scalar"));
    EXPECT_EQ(globalError.code, kErrDimension);
    EXPECT_TRUE(RecordedEndsWith("\ndim: second argument must be scalar"));
    // Only the first failure is kept.
    EXPECT_FALSE(args.Fail(kErrValue, "later"));
    EXPECT_EQ(globalError.code, kErrDimension);
}

TEST_F(HandlerConv, OwnedResults) {
    // Handed over: the object holds the array.
    auto a = std::make_unique<Real>(3);
    // Taken before the move, since a is null afterwards; the comparison below then proves that the
    // array changed owner without being copied.
    Real* raw = a.get();
    ZblObject* r = FinishNumeric(std::move(a), "mean");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->Name(), "mean");
    EXPECT_EQ(r->defaultDouble, raw);
    delete r;
    ZblObject* s = FinishText(std::make_unique<ZblChar>(2), "strtok");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(TextOf(s), nullptr);
    delete s;
    EXPECT_EQ(NumericResult(std::unique_ptr<Real>(), "x"), nullptr);

    // A composite of owned parts; under a pending error everything goes
    // (the leak checker sees a miss).
    ObjectPtr lu = NewComposite("LU");
    AddPart(*lu, NumericResult(std::make_unique<Real>(2), "lower"));
    AddPart(*lu, ObjectPtr());
    AddPart(*lu, TextResult(std::make_unique<ZblChar>(1), "names"));
    ASSERT_EQ(lu->ComponentCount(), 2);
    EXPECT_NE(lu->GetComponent("names"), nullptr);
    EXPECT_NE(lu->defaultDouble, nullptr);
    // FinishObject gives up the owning pointer and returns a plain one, so from here on the test
    // has to delete the object itself.
    ZblObject* done = FinishObject(std::move(lu));
    ASSERT_NE(done, nullptr);
    delete done;

    globalError.Set(kErrNoConvergence, "eigsm : no convergence");
    EXPECT_EQ(FinishNumeric(std::make_unique<Real>(4), "eigsm"), nullptr);
    EXPECT_EQ(FinishText(std::make_unique<ZblChar>(4), "eigsm"), nullptr);
    ObjectPtr c = NewComposite("eigsm");
    AddPart(*c, NumericResult(std::make_unique<Real>(1), "values"));
    EXPECT_EQ(FinishObject(std::move(c)), nullptr);
    globalError.Clear();
}

TEST_F(HandlerConv, NewFilledReal) {
    auto a = NewFilledReal(ZblIndex(2, 3), 1.5, "matrix");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shape().total64(), 6);
    // Six elements from 2 x 3: the extents not named in the index count as 1.
    for (zbllong i = 0; i < 6; ++i) EXPECT_EQ((*a)[i], 1.5);
    // 2^16 x 2^16 elements pass the 32-bit limit: error 10, nothing allocated.
    EXPECT_EQ(NewFilledReal(ZblIndex(65536, 65536), 0.0, "zeros"), nullptr);
    EXPECT_EQ(globalError.code, kErrRange);
    EXPECT_TRUE(RecordedEndsWith("\nzeros: result too large"));
}

// ---- The flag rule on every call path ----

// A handler that overwrites element 0 of every numeric argument with 99 and
// reports which objects it saw.
Liste<ZblObject*>* seen = nullptr;
// Tests set this to 0 before a call. It tells a call that was refused before the handler ran from
// one in which the handler ran and failed.
int calls = 0;
// The 99 marks whichever object the handler really got, so a test can see whether the caller's
// variable or a copy was changed. Arguments without a numeric array are skipped. The result is a
// new object that the test deletes.
ZblObject* Overwrite(Liste<ZblObject*>* args) {
    ++calls;
    seen = args;
    for (auto* n = args->head; n != nullptr; n = n->next) {
        if (RealOf(n->value) != nullptr) (*RealOf(n->value))[0] = 99;
    }
    return Number("done", 1);
}

TEST_F(HandlerConv, FlagOneHandlerSeesCopiesOfProtectedArguments) {
    const Function byValue("median", &Overwrite, ArgPassing::kByValue);
    ArgList args;
    ZblObject* variable = args.Add(Number("x", 5));
    variable->SetWriteProtection();
    ZblObject* temporary = args.Add(Number(nullptr, 7));

    calls = 0;
    ZblObject* r = CallBuiltin(&byValue, &args.list);
    ASSERT_NE(r, nullptr);
    delete r;
    EXPECT_EQ(calls, 1);
    // The variable kept its value; the list now holds an unprotected copy
    // under the same name, which the caller deletes after the call.
    EXPECT_EQ((*variable->defaultDouble)[0], 5.0);
    ZblObject* copy = args.list[0];
    EXPECT_NE(copy, variable);
    EXPECT_STREQ(copy->Name(), "x");
    EXPECT_EQ(copy->writeprot, 0);
    EXPECT_EQ((*copy->defaultDouble)[0], 99.0);
    // Unprotected temporaries are passed as they are.
    EXPECT_EQ(args.list[1], temporary);
    EXPECT_EQ((*temporary->defaultDouble)[0], 99.0);
    // The list now holds the copy in this place, so its destructor frees the copy and never
    // reaches the original.
    ArgList::Destroy(variable);  // the variable's owner
}

TEST_F(HandlerConv, FlagZeroHandlerSeesTheCallersObjects) {
    const Function byReference("sum", &Overwrite, ArgPassing::kByReference);
    ArgList args;
    ZblObject* variable = args.Add(Number("x", 5));
    variable->SetWriteProtection();
    ZblObject* empty = args.Add(new ZblObject("e"));
    calls = 0;
    ZblObject* r = CallBuiltin(&byReference, &args.list);
    delete r;
    EXPECT_EQ(calls, 1);  // no emptiness test under flag 0
    // The same objects are still in the list, so its destructor frees them, and the test must not
    // destroy the variable as the by-value test does.
    EXPECT_EQ(args.list[0], variable);
    EXPECT_EQ(args.list[1], empty);
    EXPECT_EQ((*variable->defaultDouble)[0], 99.0);
}

TEST_F(HandlerConv, EmptyArgumentStopsAFlagOneCall) {
    const Function byValue("connect", &Overwrite, ArgPassing::kByValue);
    // The second round uses an object without a name, for which the message has to show "_tmp"
    // instead.
    for (const char* name : {"v", static_cast<const char*>(nullptr)}) {
        ArgList args;
        ZblObject* variable = args.Add(Number("x", 5));
        variable->SetWriteProtection();
        args.Add(new ZblObject(name));
        args.Add(Number("later", 1))->SetWriteProtection();
        calls = 0;
        EXPECT_EQ(CallBuiltin(&byValue, &args.list), nullptr);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(globalError.code, kErrEmptyObject);
        EXPECT_TRUE(RecordedEndsWith(name != nullptr ? "\nv" : "\n_tmp"));
        globalError.Clear();
        // The argument before the empty one was already replaced by its copy;
        // the one after it was not looked at.
        EXPECT_NE(args.list[0], variable);
        EXPECT_EQ(args.list[2]->writeprot, 1);
        ArgList::Destroy(variable);
    }
}

TEST_F(HandlerConv, ReadOnlyArgumentsAreNotCopiedAndEmptyOnesRefused) {
    // A handler that only reads gets the caller's variable itself, still
    // protected; an empty argument is refused before the call.
    const Function readOnly("strlen", &Overwrite, ArgPassing::kReadOnly);
    ArgList args;
    ZblObject* variable = args.Add(Number("x", 5));
    variable->SetWriteProtection();
    // Only the preparation step runs here, not the handler. Overwrite would write into the
    // argument and so break the promise this mode stands for.
    EXPECT_TRUE(PrepareArguments(&readOnly, &args.list));
    EXPECT_EQ(args.list[0], variable);
    EXPECT_EQ(variable->writeprot, 1);
    EXPECT_FALSE(globalError.isSet);
    args.Add(new ZblObject("v"));
    EXPECT_FALSE(PrepareArguments(&readOnly, &args.list));
    EXPECT_EQ(globalError.code, kErrEmptyObject);
}

TEST_F(HandlerConv, DisplayObjectsAreNotCopied) {
    // A display is found by identity, so it reaches a flag-1 handler as it is.
    const Function byValue("show", &Overwrite, ArgPassing::kByValue);
    ArgList args;
    ZblObject* display = args.Add(Number("d", 1));
    display->SetWriteProtection();
    // The type alone marks the object as a display. It is protected as well, so without the
    // exception it would be replaced by a copy as in the by-value test above.
    display->type = kObjDisplay;
    EXPECT_TRUE(PrepareArguments(&byValue, &args.list));
    EXPECT_EQ(args.list[0], display);
    // The object really holds a plain numeric array, so its true type is put back before the list
    // deletes it.
    display->type = kObjReal;
}

}  // namespace
}  // namespace zbl
