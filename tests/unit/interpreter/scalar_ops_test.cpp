// Operators on single numbers: they take a short road (the value is computed
// directly and a temporary operand may carry the result), which must give
// exactly what the array operators give, and leave objects as a new result
// object would. Also the move of a temporary number into a variable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "../common/error_record_test.h"
#include "object.h"
#include "operate.h"
#include "tokens.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

ZblObject* Numbers(const ZblIndex& shape, const std::vector<double>& values,
                   const char* name = nullptr) {
    auto* a = new Real(shape);
    for (std::size_t i = 0; i < values.size(); ++i) a->getptr()[i] = values[i];
    return new ZblObject(a, name);
}
ZblObject* Single(double v, const char* name = nullptr) {
    return Numbers(ZblIndex(), {v}, name);
}
void Destroy(ZblObject* o) {
    if (o == nullptr) return;
    o->DelWriteProtection();
    delete o;
}
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SpeedScalarOps : public zbl_test::ErrorRecordTest {};

// Every operator with a short road, over special values: the single-number
// result has the bits of the same element computed by the array operators
// (two-element rows take the general road).
TEST_F(SpeedScalarOps, SameBitsAsTheArrayOperators) {
    const zbllong ops[] = {opc::kPlus,    opc::kMinus,  opc::kElemMul,   opc::kDivide,
                           opc::kModulo,  opc::kEqual,  opc::kNotEqual,  opc::kLess,
                           opc::kGreater, opc::kLessEq, opc::kGreaterEq, opc::kAnd,
                           opc::kOr,      opc::kPower};
    const double values[] = {0.0, -0.0, 1.0, -2.5, 0.1, 1e308, kInf, -kInf, kNaN};
    for (zbllong op : ops) {
        for (double a : values) {
            for (double b : values) {
                ZblObject* fast = operate(Single(a), Single(b), static_cast<int>(op));
                ZblObject* wide = operate(Numbers(ZblIndex(1, 2), {a, a}),
                                          Numbers(ZblIndex(1, 2), {b, b}), static_cast<int>(op));
                ASSERT_NE(fast, nullptr);
                ASSERT_NE(wide, nullptr);
                ASSERT_TRUE(fast->defaultDouble->shape() == ZblIndex());
                EXPECT_TRUE(SameBits((*fast->defaultDouble)[0], (*wide->defaultDouble)[0]))
                    << "op " << op << " a " << a << " b " << b;
                delete fast;
                delete wide;
            }
        }
    }
    EXPECT_FALSE(globalError.isSet);
}

// Known answers: rounding of the sum, NaN equal to NaN, NaN not less than
// anything, the sign of a negative zero product.
TEST_F(SpeedScalarOps, KnownAnswers) {
    struct Case {
        double a, b;
        zbllong op;
        double want;
    } cases[] = {
        {0.1, 0.2, opc::kPlus, 0.30000000000000004},
        {kNaN, kNaN, opc::kEqual, 1.0},
        {kNaN, kNaN, opc::kLessEq, 1.0},
        {kNaN, 1.0, opc::kLess, 0.0},
        {kNaN, 1.0, opc::kNotEqual, 1.0},
        {0.0, -1.0, opc::kElemMul, -0.0},
        {-7.0, 3.0, opc::kModulo, -1.0},
        {1.0, 0.0, opc::kDivide, kInf},
    };
    for (const Case& c : cases) {
        ZblObject* r = operate(Single(c.a), Single(c.b), static_cast<int>(c.op));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(SameBits((*r->defaultDouble)[0], c.want)) << "op " << c.op;
        delete r;
    }
}

// A plain temporary operand may carry the result, but the result looks like
// a new object: unnamed, a fresh id, one unnamed component. Protected
// operands and named temporaries are left as they were.
TEST_F(SpeedScalarOps, ResultObjectsAndOperands) {
    ZblObject* x = Single(5.0);
    x->SetWriteProtection();
    ZblObject* y = Single(2.0);
    y->SetWriteProtection();

    const zbllong before = ZblObjectId;
    ZblObject* r = operate(operate(x, y, static_cast<int>(opc::kMinus)), y,
                           static_cast<int>(opc::kElemMul));  // (5 - 2) * 2
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r->defaultDouble)[0], 6.0);
    EXPECT_EQ(r->name, nullptr);
    EXPECT_EQ(r->writeprot, 0);
    EXPECT_EQ(r->ComponentCount(), 1);
    EXPECT_EQ(r->ComponentAt(0)->name, nullptr);
    // Two results, two new ids, the last one the result's.
    EXPECT_EQ(ZblObjectId, before + 2);
    EXPECT_EQ(r->id, before + 1);
    EXPECT_EQ((*x->defaultDouble)[0], 5.0);
    EXPECT_EQ((*y->defaultDouble)[0], 2.0);

    // A temporary with a name does not become the result.
    ZblObject* named = Single(1.0, "named");
    ZblObject* s = operate(r, named, static_cast<int>(opc::kLess));  // 6 < 1, r consumed
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s->defaultDouble)[0], 0.0);
    EXPECT_EQ(s->name, nullptr);
    delete s;
    Destroy(x);
    Destroy(y);
}

// A temporary number moved into a variable's object: a single value is
// copied into the object's own array; a shape change takes the whole array;
// a named component is replaced as in every transfer. The source ends empty.
TEST_F(SpeedScalarOps, TransferOfTemporaryNumbers) {
    // A variable's object as an assignment from a number leaves it: named,
    // with one unnamed component.
    auto* start = new Real();
    start->construct(start);
    start->getptr()[0] = 1.0;
    ZblObject* var = new ZblObject(new Component(start, nullptr), "v");
    var->SetWriteProtection();
    const Real* own = var->defaultDouble;

    ZblObject* t = Single(42.0);
    var->TransferComponents(t);
    EXPECT_EQ(var->defaultDouble, own);
    EXPECT_EQ((*var->defaultDouble)[0], 42.0);
    EXPECT_EQ(var->writeprot, 1);
    EXPECT_EQ(t->ComponentCount(), 0);
    EXPECT_EQ(t->defaultDouble, nullptr);
    EXPECT_EQ(t->type, kObjEmpty);
    delete t;

    t = Numbers(ZblIndex(3, 1), {1.0, 2.0, 3.0});
    var->TransferComponents(t);
    ASSERT_EQ(var->defaultDouble->size(), 3);
    EXPECT_EQ((*var->defaultDouble)[2], 3.0);
    EXPECT_TRUE(var->defaultDouble->shape() == ZblIndex(3, 1));
    delete t;

    ZblObject* withName = new ZblObject(new Component(new Real(1), "part"), "w");
    t = Single(7.0);
    withName->TransferComponents(t);
    ASSERT_EQ(withName->ComponentCount(), 1);
    EXPECT_EQ(withName->ComponentAt(0)->name, nullptr);
    EXPECT_EQ((*withName->defaultDouble)[0], 7.0);
    delete t;
    delete withName;
    Destroy(var);
}

}  // namespace
}  // namespace zbl
