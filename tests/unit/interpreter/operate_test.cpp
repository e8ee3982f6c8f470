// Operators on objects (operate, power) and list assignment: results and
// their shapes, the arithmetic && and ||, sequences and their limits, matrix
// and transposed products, text operators, failures with their records, and
// who owns the operands and the result.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "globlist.h"
#include "listassign.h"
#include "object.h"
#include "operate.h"
#include "tokens.h"
#include "xchar.h"
#include "xmask.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A temporary numeric object of the given shape, values in storage order.
ZblObject* Num(const ZblIndex& shape, std::initializer_list<double> values,
               const char* name = nullptr) {
    auto* a = new Real(shape);
    double* p = a->getptr();
    for (double v : values) *p++ = v;
    return new ZblObject(a, name);
}
ZblObject* S(double v) {
    return Num(ZblIndex(1, 1), {v});
}
ZblObject* Col(std::initializer_list<double> v) {
    return Num(ZblIndex(static_cast<zbllong>(v.size()), 1), v);
}
ZblObject* Row(std::initializer_list<double> v) {
    return Num(ZblIndex(1, static_cast<zbllong>(v.size())), v);
}
// A temporary text object; the texts fill the given shape in storage order.
ZblObject* Txt(const ZblIndex& shape, std::initializer_list<const char*> texts,
               const char* name = nullptr) {
    auto* t = new ZblChar(shape);
    zblstring* p = t->getptr();
    for (const char* s : texts) *p++ = zblstring(s);
    return new ZblObject(t, name);
}
ZblObject* Protected(ZblObject* o) {
    o->SetWriteProtection();
    return o;
}
void Destroy(ZblObject* o) {
    if (o == nullptr) return;
    o->DelWriteProtection();
    delete o;
}

std::vector<double> Values(const ZblObject* o) {
    const Real* a = o->defaultDouble;
    if (a == nullptr || !a->hasdata()) return {};
    return std::vector<double>(a->getptr(), a->getptr() + a->size());
}
std::vector<std::string> Texts(const ZblObject* o) {
    const ZblChar* t = o->defaultComponent != nullptr ? o->defaultComponent->text() : nullptr;
    std::vector<std::string> out;
    if (t == nullptr) return out;
    for (zbllong i = 0; i < t->size(); ++i) out.emplace_back(t->getptr()[i].view());
    return out;
}
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Operate : public zbl_test::ErrorRecordTest {
  protected:
    // a op b on temporaries; the result's values, or the error code as the
    // only element when there is no result.
    static ZblObject* Run(ZblObject* a, ZblObject* b, zbllong op) {
        return operate(a, b, static_cast<int>(op));
    }
};

// ---- numeric operators ----

TEST_F(Operate, ElementWiseAndComparisons) {
    struct Case {
        zbllong op;
        std::vector<double> expected;  // of (1, 2, NaN) op (2, 2, NaN)
    };
    const Case cases[] = {
        {opc::kPlus, {3, 4, kNaN}},     {opc::kMinus, {-1, 0, kNaN}}, {opc::kElemMul, {2, 4, kNaN}},
        {opc::kDivide, {0.5, 1, kNaN}}, {opc::kModulo, {1, 0, kNaN}}, {opc::kEqual, {0, 1, 1}},
        {opc::kNotEqual, {1, 0, 0}},    {opc::kLess, {1, 0, 0}},      {opc::kGreater, {0, 0, 0}},
        {opc::kLessEq, {1, 1, 1}},      {opc::kGreaterEq, {0, 1, 1}}, {opc::kPower, {1, 4, kNaN}},
    };
    for (const Case& c : cases) {
        ZblObject* r = Run(Col({1, 2, kNaN}), Col({2, 2, kNaN}), c.op);
        ASSERT_NE(r, nullptr) << c.op;
        EXPECT_EQ(r->name, nullptr);
        EXPECT_EQ(r->type, kObjReal);
        EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(3, 1));
        const std::vector<double> v = Values(r);
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(v[i])) << c.op << " at " << i;
            else
                EXPECT_EQ(v[i], c.expected[i]) << c.op << " at " << i;
        }
        Destroy(r);
    }
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(Operate, BroadcastAndWarning) {
    // A scalar spreads over a matrix without a warning.
    ZblObject* r = Run(S(10), Num(ZblIndex(2, 2), {1, 2, 3, 4}), opc::kPlus);
    EXPECT_EQ(Values(r), (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(globalWarning.isSet, 0);
    Destroy(r);
    // Shapes 2 and 3 do not conform: warning 2000, the cyclic result anyway.
    r = Run(Col({1, 2}), Col({10, 20, 30}), opc::kPlus);
    EXPECT_EQ(Values(r), (std::vector<double>{11, 22, 31}));
    EXPECT_EQ(globalWarning.code, 2000);
    EXPECT_EQ(globalError.isSet, 0);
    Destroy(r);
}

// && and || are the arithmetic tests x.*y >= 1 and x+y >= 1, not logic on
// truth values.
TEST_F(Operate, AndOrAreArithmeticTests) {
    struct Case {
        double a, b;
        zbllong op;
        double expected;
    };
    const Case cases[] = {
        {1, 1, opc::kAnd, 1},     {1, 0, opc::kAnd, 0},    {0.5, 2, opc::kAnd, 1},
        {0.5, 0.5, opc::kAnd, 0}, {2, -1, opc::kAnd, 0},   {1, kNaN, opc::kAnd, 0},
        {0, 1, opc::kOr, 1},      {0, 0, opc::kOr, 0},     {-1, 3, opc::kOr, 1},
        {-5, 1, opc::kOr, 0},     {0.5, 0.4, opc::kOr, 0}, {kNaN, 1, opc::kOr, 0},
    };
    for (const Case& c : cases) {
        ZblObject* r = Run(S(c.a), S(c.b), c.op);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Values(r), std::vector<double>{c.expected}) << c.a << " op" << c.op << " " << c.b;
        Destroy(r);
    }
}

TEST_F(Operate, Sequences) {
    struct Case {
        ZblObject* from;
        ZblObject* to;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {S(1), S(0), {1, 0}},
        {S(5), S(5), {5}},
        {S(-1.7), S(1), {-1, 0, 1}},
        {S(3), S(1), {3, 2, 1}},
        {S(2.9), S(4.2), {2, 3, 4}},
        {Row({1, 2}), S(3), {1, 2, 3}},  // only the first element of a row
    };
    for (const Case& c : cases) {
        ZblObject* r = Run(c.from, c.to, opc::kSequence);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(static_cast<zbllong>(c.expected.size()), 1));
        EXPECT_EQ(Values(r), c.expected);
        Destroy(r);
    }
    // An operand of two rows gives no value and records nothing.
    EXPECT_EQ(Run(Col({1, 2}), S(3), opc::kSequence), nullptr);
    EXPECT_EQ(globalError.isSet, 0);
}

// Bounds that are no 32-bit number, and counts beyond the cap, record error
// 10 instead of wrapping or asking for gigabytes.
TEST_F(Operate, SequenceLimits) {
    const double cases[][2] = {
        {1, kNaN},
        {kNaN, 1},
        {kNaN, kNaN},
        {1, 3e9},
        {-3e9, 0},
        {-2e9, 2e9},
        {0, double(kMaxSequenceLength)},
    };
    for (const auto& c : cases) {
        globalError.Clear();
        EXPECT_EQ(Run(S(c[0]), S(c[1]), opc::kSequence), nullptr) << c[0] << ":" << c[1];
        EXPECT_EQ(globalError.code, 10) << c[0] << ":" << c[1];
    }
    globalError.Clear();
    // The most negative 32-bit number is a valid bound.
    ZblObject* r = Run(S(-2147483648.0), S(-2147483647.0), opc::kSequence);
    EXPECT_EQ(Values(r), (std::vector<double>{-2147483648.0, -2147483647.0}));
    Destroy(r);
}

TEST_F(Operate, MatrixAndTransposedProducts) {
    // (1~2) * (3|4) = 11; 2 * (1~2~3) multiplies element-wise.
    ZblObject* r = Run(Row({1, 2}), Col({3, 4}), opc::kMatMul);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(1, 1));
    EXPECT_EQ(Values(r), std::vector<double>{11});
    Destroy(r);
    r = Run(S(2), Row({1, 2, 3}), opc::kMatMul);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(1, 3));
    EXPECT_EQ(Values(r), (std::vector<double>{2, 4, 6}));
    Destroy(r);

    // (1|2|3) '* 2 is the row 2,4,6; 2 '* (1|2|3) the column 2,4,6.
    r = Run(Col({1, 2, 3}), S(2), opc::kTransMul);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(1, 3));
    EXPECT_EQ(Values(r), (std::vector<double>{2, 4, 6}));
    Destroy(r);
    r = Run(S(2), Col({1, 2, 3}), opc::kTransMul);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(3, 1));
    Destroy(r);
    // (1|2) '* (3|4) = 1*3 + 2*4.
    r = Run(Col({1, 2}), Col({3, 4}), opc::kTransMul);
    EXPECT_EQ(Values(r), std::vector<double>{11});
    Destroy(r);

    // A mismatch records error 3 and gives no value.
    EXPECT_EQ(Run(Row({1, 2}), Col({1, 2, 3}), opc::kMatMul), nullptr);
    EXPECT_EQ(globalError.code, 3);
    EXPECT_TRUE(EndsWith(ErrorText(), "matmult: cols(x) <> rows(y)"));
}

TEST_F(Operate, Joins) {
    ZblObject* r = Run(Row({1, 2}), Row({3, 4}), opc::kBar);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(2, 2));
    EXPECT_EQ(Values(r), (std::vector<double>{1, 3, 2, 4}));
    Destroy(r);
    r = Run(Col({1, 2}), Col({3, 4}), opc::kTilde);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(2, 2));
    EXPECT_EQ(Values(r), (std::vector<double>{1, 2, 3, 4}));
    Destroy(r);
    // Rows of different lengths cannot be stacked: error 3, no value.
    EXPECT_EQ(Run(Row({1, 2}), Row({1, 2, 3}), opc::kBar), nullptr);
    EXPECT_EQ(globalError.code, 3);
}

// power pairs equal ranks and counts by storage position, whatever the
// shapes; otherwise one operand must be a scalar.
TEST_F(Operate, Power) {
    ZblObject* r = Run(S(2), Col({1, 2, 3}), opc::kPower);
    EXPECT_EQ(Values(r), (std::vector<double>{2, 4, 8}));
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(3, 1));
    Destroy(r);
    r = Run(Col({1, 2, 3}), S(2), opc::kPower);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 4, 9}));
    Destroy(r);
    // 2 x 3 ^ 3 x 2: element i with element i; the result has a's shape.
    r = Run(Num(ZblIndex(2, 3), {1, 2, 3, 4, 5, 6}), Num(ZblIndex(3, 2), {1, 2, 1, 2, 1, 2}),
            opc::kPower);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(2, 3));
    EXPECT_EQ(Values(r), (std::vector<double>{1, 4, 3, 16, 5, 36}));
    Destroy(r);

    EXPECT_EQ(Run(Col({1, 2}), Col({1, 2, 3}), opc::kPower), nullptr);
    EXPECT_EQ(globalError.code, 2011);
    EXPECT_TRUE(EndsWith(ErrorText(), "power: at least one arg has to be scalar"));

    // Called directly, the operands stay the caller's.
    Real base(1, 1), e(2, 1);
    base.getptr()[0] = -8;
    e.getptr()[0] = 1.0 / 3;
    e.getptr()[1] = 2;
    Real* p = power(base, e);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::isnan(p->getptr()[0]));  // pow of a negative base, fractional power
    EXPECT_EQ(p->getptr()[1], 64);
    delete p;
}

// ---- text operators ----

TEST_F(Operate, TextOperators) {
    ZblObject* r = Run(Txt(ZblIndex(1, 1), {"a"}), Txt(ZblIndex(1, 1), {"b"}), opc::kPlus);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->defaultComponent->name, "_tmpchar");
    EXPECT_EQ(r->name, nullptr);
    EXPECT_EQ(Texts(r), std::vector<std::string>{"ab"});
    Destroy(r);

    // Two rows (a, b) + c: each row followed by the cyclic partner.
    r = Run(Txt(ZblIndex(2, 1), {"a", "b"}), Txt(ZblIndex(1, 1), {"c"}), opc::kPlus);
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"ac", "bc"}));
    Destroy(r);

    r = Run(Txt(ZblIndex(1, 1), {"x"}), Txt(ZblIndex(1, 1), {"x"}), opc::kEqual);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->defaultComponent->name, "_tmpc");
    EXPECT_EQ(r->type, kObjReal);
    EXPECT_EQ(Values(r), std::vector<double>{1});
    Destroy(r);

    r = Run(Txt(ZblIndex(1, 1), {"x"}), Txt(ZblIndex(1, 1), {"y"}), opc::kTilde);
    EXPECT_EQ(r->defaultComponent->text()->getdim(), ZblIndex(1, 2));
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"x", "y"}));
    Destroy(r);

    // A code without a text form: a message, no value, no error.
    testing::internal::CaptureStderr();
    r = Run(Txt(ZblIndex(1, 1), {"a"}), Txt(ZblIndex(1, 1), {"b"}), opc::kMinus);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in operate with ZBLCHAR: Unknown Operation \n");
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(globalError.isSet, 0);

    // A text beside a number fails on the numeric road, naming the text.
    testing::internal::CaptureStderr();
    r = Run(Txt(ZblIndex(1, 1), {"a"}, "t"), S(1), opc::kPlus);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Operate:  left argument type ZBLDOUBLE = NULL\n");
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(globalError.code, 1015);
    EXPECT_TRUE(EndsWith(ErrorText(), "\nt"));
}

// ---- failures and ownership ----

TEST_F(Operate, FailuresOfTheTwoOperandEntry) {
    // Missing operand: a message, no error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(operate(S(1), nullptr, opc::kPlus), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Operate:  argument is NULL\n");
    EXPECT_EQ(globalError.isSet, 0);

    // Empty operands: error 1015 naming the first empty one.
    EXPECT_EQ(operate(new ZblObject("e1"), new ZblObject("e2"), opc::kPlus), nullptr);
    EXPECT_EQ(globalError.code, 1015);
    EXPECT_TRUE(EndsWith(ErrorText(), "\ne1"));
    globalError.Clear();
    EXPECT_EQ(operate(S(1), new ZblObject(static_cast<const char*>(nullptr)), opc::kPlus), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "\n_tmp"));
    globalError.Clear();

    // Unknown codes for two numbers.
    for (const int op : {static_cast<int>(opc::kTranspose), static_cast<int>(opc::kNot), 99, 121}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(operate(S(1), S(2), op), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in operate: Unknown Operation \n");
    }

    // An error already pending: nothing is computed.
    globalError.Set(3, "earlier");
    EXPECT_EQ(operate(S(1), S(2), opc::kPlus), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "earlier"));
}

// Protected operands are neither changed nor deleted; the operands of a
// temporary are consumed (the leak checker of the sanitizer build sees any
// that is not). The same protected object may stand on both sides.
TEST_F(Operate, ProtectedOperandsSurvive) {
    ZblObject* x = Protected(Col({1, 2}));
    ZblObject* r = operate(x, x, opc::kPlus);
    EXPECT_EQ(Values(r), (std::vector<double>{2, 4}));
    Destroy(r);
    for (const int op : {static_cast<int>(opc::kMinus), static_cast<int>(opc::kNot),
                         static_cast<int>(opc::kTranspose)}) {
        r = operate(x, op);
        ASSERT_NE(r, nullptr);
        Destroy(r);
    }
    EXPECT_EQ(operate(x, S(1), opc::kSequence), nullptr);  // a two-row sequence fails
    EXPECT_EQ(x->writeprot, 1);
    EXPECT_EQ(x->defaultDouble->getdim(), ZblIndex(2, 1));
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2}));

    // A temporary holder of the protected x: its default array is x's, which
    // the negation must not take.
    auto* holder = new ZblObject(static_cast<const char*>(nullptr));
    holder->InsertComponent(0, new Component(x));
    r = operate(holder, opc::kMinus);
    EXPECT_EQ(Values(r), (std::vector<double>{-1, -2}));
    EXPECT_EQ(Values(x), (std::vector<double>{1, 2}));
    Destroy(r);
    Destroy(x);
}

TEST_F(Operate, OneOperandEntry) {
    ZblObject* r = operate(Num(ZblIndex(2, 3), {1, 2, 3, 4, 5, 6}), opc::kTranspose);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(3, 2));
    EXPECT_EQ(Values(r), (std::vector<double>{1, 3, 5, 2, 4, 6}));
    Destroy(r);
    r = operate(Col({1, -2, 0}), opc::kMinus);
    EXPECT_EQ(Values(r), (std::vector<double>{-1, 2, -0.0}));
    EXPECT_TRUE(std::signbit(Values(r)[2]));
    Destroy(r);
    r = operate(Col({0, 3, kNaN, -0.0}), opc::kNot);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 0, 0, 1}));
    Destroy(r);

    // Text: only the transpose.
    r = operate(Txt(ZblIndex(1, 2), {"a", "b"}), opc::kTranspose);
    EXPECT_STREQ(r->defaultComponent->name, "_tmpchar");
    EXPECT_EQ(r->defaultComponent->text()->getdim(), ZblIndex(2, 1));
    Destroy(r);
    testing::internal::CaptureStderr();
    EXPECT_EQ(operate(Txt(ZblIndex(1, 1), {"a"}), opc::kMinus), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in operate with ZBLCHAR: Unknown Operation \n");

    // Failures.
    EXPECT_EQ(operate(nullptr, opc::kMinus), nullptr);
    EXPECT_EQ(globalError.code, 1015);
    EXPECT_TRUE(EndsWith(ErrorText(), "(no object)"));
    globalError.Clear();
    EXPECT_EQ(operate(new ZblObject("e"), opc::kMinus), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "\ne"));
    globalError.Clear();
    EXPECT_EQ(operate(new ZblObject(new ZblMask(1, 1), "m"), opc::kMinus), nullptr);
    EXPECT_EQ(globalError.code, 1011);
    EXPECT_TRUE(EndsWith(ErrorText(), "\nm"));
}

TEST_F(Operate, UnknownOneOperandCodeEndsTheProcess) {
    EXPECT_EXIT(operate(S(1), opc::kPlus), testing::ExitedWithCode(1),
                "Fatal Error in operate: Unknown Operation 100");
}

// ---- list assignment ----

class ListAssign : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        CreateObjectLists();
        Clear();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        Clear();
    }
    static void Clear() {
        while (objList->count > 0) {
            ZblObject* o = (*objList)[0];
            objList->loesche(0);
            Destroy(o);
        }
    }
    // A variable of the current list.
    static ZblObject* Var(ZblObject* o) {
        o->SetWriteProtection();
        objList->fuegeEin(o, objList->count);
        return o;
    }
    // A result holder of several results, each a nested object.
    static ZblObject* Results(std::initializer_list<ZblObject*> parts) {
        auto* o = new ZblObject(static_cast<const char*>(nullptr));
        for (ZblObject* p : parts) o->InsertComponent(o->ComponentCount(), new Component(p));
        return o;
    }
    static void Assign(std::initializer_list<const char*> names, ZblObject* obj) {
        Liste<const char*> list;
        for (const char* n : names) list.fuegeEin(n, list.count);
        assign(&list, obj);
    }
    static std::vector<std::string> ListNames() {
        std::vector<std::string> out;
        for (auto* n = objList->head; n != nullptr; n = n->next) out.emplace_back(n->value->Name());
        return out;
    }
    static ZblObject* Find(const char* name) {
        for (auto* n = objList->head; n != nullptr; n = n->next)
            if (std::string(n->value->Name()) == name) return n->value;
        return nullptr;
    }
};

TEST_F(ListAssign, DistributesResultsByPosition) {
    Var(Num(ZblIndex(1, 1), {0}, "b"));
    Var(Num(ZblIndex(1, 1), {0}, "z"));
    ZblObject* f = Results({S(1), S(2), S(3)});
    ZblObject* first = f->ComponentAt(0)->object();
    Assign({"a", "b"}, f);
    EXPECT_EQ(globalError.isSet, 0);
    // b keeps its place, a is appended.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"b", "z", "a"}));
    EXPECT_EQ(Values(Find("a")), std::vector<double>{1});
    EXPECT_EQ(Values(Find("b")), std::vector<double>{2});
    EXPECT_EQ(Find("b")->writeprot, 1);
    // The results gave their contents away; the third stays.
    EXPECT_EQ(first->empty, 1);
    EXPECT_EQ(Values(f->ComponentAt(2)->object()), std::vector<double>{3});
    Destroy(f);
}

TEST_F(ListAssign, SameNameTwiceAndSingleName) {
    ZblObject* f = Results({S(1), S(2)});
    Assign({"a", "a"}, f);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(Values(Find("a")), std::vector<double>{2});
    Destroy(f);

    // One name takes the whole object: the nested results as components.
    f = Results({S(1), S(2)});
    Assign({"c"}, f);
    ZblObject* c = Find("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ComponentCount(), 2);
    EXPECT_EQ(c->type, kObjComposed);
    EXPECT_EQ(Values(c), std::vector<double>{1});  // the default reaches the first result
    EXPECT_EQ(f->empty, 1);
    Destroy(f);
}

TEST_F(ListAssign, RefusedBeforeAnyChange) {
    Var(Num(ZblIndex(1, 1), {7}, "a"));
    ZblObject* two = Results({S(1), S(2)});
    Assign({"a", "b", "c"}, two);
    EXPECT_EQ(globalError.code, 2004);
    EXPECT_TRUE(EndsWith(ErrorText(), "object has less components than requested"));
    globalError.Clear();

    // The second component holds an array, not a nested object.
    ZblObject* mixed = Results({S(1)});
    mixed->InsertComponent(1, new Component(new Real(1, 1), "raw"));
    Assign({"a", "b"}, mixed);
    EXPECT_EQ(globalError.code, 2004);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(Values(Find("a")), std::vector<double>{7});
    EXPECT_EQ(Values(mixed->ComponentAt(0)->object()), std::vector<double>{1});
    Destroy(two);
    Destroy(mixed);

    // No names: nothing happens.
    globalError.Clear();
    Liste<const char*> none;
    ZblObject* value = S(1);
    assign(&none, value);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(value->empty, 0);
    Destroy(value);
}

// A protected source gives copies; a source that lies in a target's own
// tree ({a, b} = a) is read before the target changes.
TEST_F(ListAssign, ProtectedAndAliasedSources) {
    ZblObject* lst = Var(Results({S(1), S(2)}));
    lst->SetName("lst");
    Assign({"p", "q"}, lst);
    EXPECT_EQ(Values(Find("p")), std::vector<double>{1});
    EXPECT_EQ(Values(Find("q")), std::vector<double>{2});
    EXPECT_EQ(Values(lst->ComponentAt(1)->object()), std::vector<double>{2});

    Assign({"lst", "r"}, lst);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(Values(Find("lst")), std::vector<double>{1});
    EXPECT_EQ(Find("lst")->ComponentCount(), 1);
    EXPECT_EQ(Values(Find("r")), std::vector<double>{2});
}

}  // namespace
}  // namespace zbl
