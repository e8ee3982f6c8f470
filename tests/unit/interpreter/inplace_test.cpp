// Element-wise arithmetic on a temporary operand writes the result over that
// operand's block (same shape, or the other operand a single number), with
// the values of the array operators; protected operands, broadcast shapes
// and other operators still get a new array.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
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

ZblObject* Num(const ZblIndex& shape, std::initializer_list<double> values) {
    auto* a = new Real(shape);
    double* p = a->getptr();
    for (double v : values) *p++ = v;
    return new ZblObject(a, nullptr);
}
std::vector<double> Values(const ZblObject* o) {
    const Real* a = o->defaultDouble;
    return std::vector<double>(a->getptr(), a->getptr() + a->size());
}
void Destroy(ZblObject* o) {
    o->DelWriteProtection();
    delete o;
}

class InPlace : public zbl_test::ErrorRecordTest {};

TEST_F(InPlace, TemporaryOperandTakesTheResult) {
    struct Case {
        zbllong op;
        std::vector<double> expected;  // (8, -3, 0) op (2, 4, 0), by IEEE arithmetic
    };
    const Case cases[] = {{opc::kPlus, {10, 1, 0}},
                          {opc::kMinus, {6, -7, 0}},
                          {opc::kElemMul, {16, -12, 0}},
                          {opc::kDivide, {4, -0.75, NAN}},
                          {opc::kModulo, {0, -3, NAN}}};
    for (const Case& c : cases) {
        for (bool leftTemporary : {true, false}) {
            ZblObject* a = Num(ZblIndex(3, 1), {8, -3, 0});
            ZblObject* b = Num(ZblIndex(3, 1), {2, 4, 0});
            ZblObject* keep = leftTemporary ? b : a;  // protected: must stay as it is
            keep->SetWriteProtection();
            const double* block = (leftTemporary ? a : b)->defaultDouble->getptr();
            ZblObject* r = operate(a, b, static_cast<int>(c.op));
            ASSERT_EQ(r, leftTemporary ? a : b) << c.op;
            EXPECT_EQ(r->defaultDouble->getptr(), block);
            const std::vector<double> v = Values(r);
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (std::isnan(c.expected[i]))
                    EXPECT_TRUE(std::isnan(v[i])) << c.op << " at " << i;
                else
                    EXPECT_EQ(v[i], c.expected[i]) << c.op << " at " << i;
            }
            EXPECT_EQ(Values(keep), leftTemporary ? (std::vector<double>{2, 4, 0})
                                                  : (std::vector<double>{8, -3, 0}));
            Destroy(r);
            Destroy(keep);
        }
    }
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(globalWarning.isSet, 0);
}

TEST_F(InPlace, SingleNumberOnEitherSide) {
    ZblObject* r = operate(Num(ZblIndex(1, 1), {10}), Num(ZblIndex(1, 3), {1, 2, 4}),
                           static_cast<int>(opc::kDivide));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(1, 3));
    EXPECT_EQ(Values(r), (std::vector<double>{10, 5, 2.5}));
    Destroy(r);
    r = operate(Num(ZblIndex(1, 3), {1, 2, 4}), Num(ZblIndex(1, 1), {3}),
                static_cast<int>(opc::kMinus));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Values(r), (std::vector<double>{-2, -1, 1}));
    Destroy(r);
}

// A broadcast result has neither operand's shape: a new array, with the
// values and the warning of the array operators.
TEST_F(InPlace, BroadcastShapesStillGetANewArray) {
    ZblObject* r = operate(Num(ZblIndex(2, 1), {1, 2}), Num(ZblIndex(1, 2), {10, 20}),
                           static_cast<int>(opc::kPlus));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->defaultDouble->getdim(), ZblIndex(2, 2));
    EXPECT_EQ(Values(r), (std::vector<double>{11, 12, 21, 22}));
    Destroy(r);
    r = operate(Num(ZblIndex(3, 1), {1, 2, 3}), Num(ZblIndex(2, 1), {10, 20}),
                static_cast<int>(opc::kPlus));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Values(r), (std::vector<double>{11, 22, 13}));
    EXPECT_EQ(globalWarning.isSet, 1);
    Destroy(r);
}

}  // namespace
}  // namespace zbl
