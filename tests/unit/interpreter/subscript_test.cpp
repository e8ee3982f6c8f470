// Subscripts (index lists, selections, label lookups) and component
// selection (picking nested objects, replacing their value).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "compsel.h"
#include "object.h"
#include "subscript.h"
#include "xchar.h"
#include "xmask.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;
using Positions = std::vector<std::vector<zbllong>>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

ZblObject* Num(const ZblIndex& shape, std::initializer_list<double> values,
               const char* name = nullptr) {
    auto* a = new Real(shape);
    double* p = a->getptr();
    for (double v : values) *p++ = v;
    return new ZblObject(a, name);
}
ZblObject* S(double v, const char* name = nullptr) {
    return Num(ZblIndex(1, 1), {v}, name);
}
ZblObject* Txt(std::initializer_list<const char*> column, const char* name = nullptr) {
    auto* t = new ZblChar(static_cast<zbllong>(column.size()), 1);
    zblstring* p = t->getptr();
    for (const char* s : column) *p++ = zblstring(s);
    return new ZblObject(t, name);
}
// An object with the given nested objects as its components.
ZblObject* Composed(const char* name, std::initializer_list<ZblObject*> parts) {
    auto* o = new ZblObject(name);
    for (ZblObject* p : parts) o->InsertComponent(o->ComponentCount(), new Component(p));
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
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A parsed subscript list; it owns the objects it was given.
class Subscripts {
  public:
    Subscripts(std::initializer_list<ZblObject*> entries) {
        for (ZblObject* o : entries) list_.fuegeEin(o, list_.count);
    }
    ~Subscripts() {
        for (auto* n = list_.head; n != nullptr; n = n->next) Destroy(n->value);
    }
    const Liste<ZblObject*>* get() const { return &list_; }

  private:
    Liste<ZblObject*> list_;
};

Positions Select(const ZblIndex& shape, const Subscripts& subs, const ZblObject* x = nullptr) {
    std::vector<ZblSelection> sel = GenerateZblSelection(shape, MakeArglist(subs.get(), x));
    Positions out;
    for (const ZblSelection& s : sel) out.emplace_back(s.ptr(), s.ptr() + s.len());
    return out;
}

class Subscript : public zbl_test::ErrorRecordTest {};

// Commas and expressions: x[a, b] = (a, null, b), x[, b] = (null, b),
// x[a,] = (a, null), x[,] = (null).
TEST_F(Subscript, IndexListShapes) {
    {
        Subscripts s{S(2), nullptr, S(3)};
        auto list = MakeArglist(s.get(), nullptr);
        ASSERT_EQ(list->size(), 2);
        EXPECT_EQ((*list)[0], s.get()->head->value->defaultDouble);  // borrowed, not copied
        EXPECT_NE((*list)[1], nullptr);
    }
    struct Case {
        std::vector<bool> entries;  // true: an expression, false: a comma
        std::vector<bool> nonNull;  // expected entries of the index list
    };
    const Case cases[] = {
        {{false, true}, {false, true}},
        {{true, false}, {true, false}},
        {{false}, {false, false}},
        {{false, false}, {false, false, false}},
        {{true}, {true}},
    };
    for (const Case& c : cases) {
        Liste<ZblObject*> list;
        std::vector<ZblObject*> owned;
        for (bool e : c.entries) {
            ZblObject* o = e ? S(1) : nullptr;
            if (o != nullptr) owned.push_back(o);
            list.fuegeEin(o, list.count);
        }
        auto idx = MakeArglist(&list, nullptr);
        ASSERT_NE(idx, nullptr);
        ASSERT_EQ(idx->size(), static_cast<zbllong>(c.nonNull.size()));
        for (std::size_t i = 0; i < c.nonNull.size(); ++i)
            EXPECT_EQ((*idx)[static_cast<zbllong>(i)] != nullptr, c.nonNull[i]) << i;
        for (ZblObject* o : owned) Destroy(o);
    }
}

TEST_F(Subscript, IndexListErrors) {
    {
        Subscripts s{S(1), S(2)};
        EXPECT_EQ(MakeArglist(s.get(), nullptr), nullptr);
        EXPECT_EQ(globalError.code, 2005);
        EXPECT_TRUE(EndsWith(ErrorText(), "\nmissing , "));
    }
    globalError.Clear();
    {
        // Entries are all checked first: the mask is refused even after a
        // fault that the walk would meet later.
        Subscripts s{S(1), nullptr, new ZblObject(new ZblMask(1, 1), "m")};
        EXPECT_EQ(MakeArglist(s.get(), nullptr), nullptr);
        EXPECT_TRUE(EndsWith(ErrorText(), "cannot use object \nm")) << ErrorText();
    }
    globalError.Clear();
    {
        Subscripts s{new ZblObject(static_cast<const char*>(nullptr))};
        EXPECT_EQ(MakeArglist(s.get(), nullptr), nullptr);
        EXPECT_TRUE(EndsWith(ErrorText(), "cannot use object \n_tmp"));
    }
    // No index list, no selections.
    EXPECT_TRUE(GenerateZblSelection(ZblIndex(3, 4), nullptr).empty());
}

TEST_F(Subscript, SelectionsOfAMatrix) {
    const ZblIndex m(3, 4);
    const std::vector<zbllong> all3{0, 1, 2}, all4{0, 1, 2, 3};
    EXPECT_EQ(Select(m, Subscripts{S(2)}), (Positions{{1}, all4}));
    EXPECT_EQ(Select(m, Subscripts{nullptr, S(3)}), (Positions{all3, {2}}));
    EXPECT_EQ(Select(m, Subscripts{S(2), nullptr, S(3)}), (Positions{{1}, {2}}));
    EXPECT_EQ(Select(m, Subscripts{nullptr}), (Positions{all3, all4}));
    EXPECT_EQ(Select(m, Subscripts{S(2), nullptr, S(3), nullptr, S(1)}), (Positions{{1}, {2}}));
    // Several indexes in a column, in any order and repeated.
    EXPECT_EQ(Select(m, Subscripts{Num(ZblIndex(3, 1), {3, 1, 3})}), (Positions{{2, 0, 2}, all4}));
    // A row vector counts with its first element only.
    EXPECT_EQ(Select(m, Subscripts{Num(ZblIndex(1, 3), {1, 2, 3})}), (Positions{{0}, all4}));
    // A column vector has one dimension, a row vector two.
    EXPECT_EQ(Select(ZblIndex(5, 1), Subscripts{S(2), nullptr, S(7)}), (Positions{{1}}));
    EXPECT_EQ(Select(ZblIndex(1, 5), Subscripts{S(2)}), (Positions{{1}, {0, 1, 2, 3, 4}}));
    EXPECT_EQ(Select(ZblIndex(1, 5), Subscripts{S(1), nullptr, S(2)}), (Positions{{0}, {1}}));
    EXPECT_EQ(Select(ZblIndex(1, 1), Subscripts{S(1)}), (Positions{{0}}));
    EXPECT_EQ(Select(ZblIndex(2, 1, 3), Subscripts{S(2)}), (Positions{{1}, {0}, {0, 1, 2}}));
    EXPECT_EQ(globalError.isSet, 0);
}

// Indexes truncate toward zero; one that truncates to 0 is refused here,
// every other bad index becomes a position outside the array that the array
// selection refuses with error 10.
TEST_F(Subscript, IndexValues) {
    const ZblIndex v(5, 1);
    EXPECT_EQ(Select(v, Subscripts{S(2.9)}), (Positions{{1}}));
    EXPECT_EQ(Select(v, Subscripts{S(-1)}), (Positions{{-2}}));
    for (double zero : {0.0, 0.5, -0.5}) {
        globalError.Clear();
        EXPECT_TRUE(Select(v, Subscripts{S(zero)}).empty()) << zero;
        EXPECT_EQ(globalError.code, 2005);
        EXPECT_TRUE(EndsWith(ErrorText(), "\nIndex is 0"));
    }
    globalError.Clear();
    Real src(5, 1);
    for (double bad : {-1.0, 6.0, kNaN, 1e300, -3e9, 2147483648.0}) {
        globalError.Clear();
        Subscripts s{S(bad)};
        std::vector<ZblSelection> sel = GenerateZblSelection(v, MakeArglist(s.get(), nullptr));
        ASSERT_EQ(sel.size(), 1u) << bad;
        EXPECT_EQ(globalError.isSet, 0);
        Real out;
        out.selection(src, static_cast<int>(sel.size()), sel.data());
        EXPECT_EQ(globalError.code, 10) << bad;
    }
}

class SubscriptLabels : public Subscript {
  protected:
    void SetUp() override {
        Subscript::SetUp();
        // x: a 3 x 2 matrix with the row labels a, b, a.
        x_ = Num(ZblIndex(3, 2), {1, 2, 3, 4, 5, 6}, "x");
        auto* labels = Txt({"a", "b", "a"}, "names1");
        x_->InsertComponent(1, new Component(labels));
    }
    void TearDown() override {
        Destroy(x_);
        Subscript::TearDown();
    }
    ZblObject* x_ = nullptr;
};

TEST_F(SubscriptLabels, TextSubscriptsNameRows) {
    // The last equal label counts; the lookup's array is owned by the list.
    EXPECT_EQ(Select(ZblIndex(3, 2), Subscripts{Txt({"a"})}, x_), (Positions{{2}, {0, 1}}));
    EXPECT_EQ(Select(ZblIndex(3, 2), Subscripts{Txt({"b", "a", "b"})}, x_),
              (Positions{{1, 2, 1}, {0, 1}}));
    EXPECT_EQ(globalError.isSet, 0);

    EXPECT_TRUE(Select(ZblIndex(3, 2), Subscripts{Txt({"c"})}, x_).empty());
    EXPECT_EQ(globalError.code, 2005);
    EXPECT_TRUE(EndsWith(ErrorText(), "\nname not found \nc")) << ErrorText();
}

TEST_F(SubscriptLabels, MissingOrMalformedLabels) {
    // Dimension 2 has no names2 component.
    globalError.Clear();
    {
        Subscripts s{nullptr, Txt({"a"})};
        EXPECT_EQ(MakeArglist(s.get(), x_), nullptr);
        EXPECT_TRUE(EndsWith(ErrorText(), "can not find object's component \nx")) << ErrorText();
    }
    // names2 is an array, not a nested object.
    globalError.Clear();
    x_->InsertComponent(2, new Component(new Real(1, 1), "names2"));
    {
        Subscripts s{nullptr, Txt({"a"})};
        MakeArglist(s.get(), x_);
        EXPECT_TRUE(EndsWith(ErrorText(), "object does not have appropriated sub object \nx"));
    }
    // names3 is a nested object without texts.
    globalError.Clear();
    x_->InsertComponent(3, new Component(S(1, "names3")));
    {
        Subscripts s{nullptr, nullptr, Txt({"a"})};
        MakeArglist(s.get(), x_);
        EXPECT_TRUE(EndsWith(ErrorText(), "object does not have a text component \nnames3"))
            << ErrorText();
    }
    globalError.Clear();
    EXPECT_EQ(GetDefaultZblChar(nullptr), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "GDXC got NULL pointer"));
    globalError.Clear();
    EXPECT_EQ(GetZblChar(x_, nullptr), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "GXC got NULL pointer"));
    globalError.Clear();
    EXPECT_EQ(LabelSelection(nullptr, nullptr), nullptr);
    EXPECT_EQ(globalError.isSet, 0);
}

// ---- component selection ----

class CompSel : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        // l = {a: 1, b: 2, c: {d: 4, e: text}}, bound to a variable.
        l_ = Composed("l", {S(1, "a"), S(2, "b"), Composed("c", {S(4, "d"), Txt({"t"}, "e")})});
        l_->SetWriteProtection();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        Destroy(l_);
    }
    // Selects with the given selector objects (owned here).
    ZblObject* Pick(std::initializer_list<ZblObject*> selectors) {
        Liste<ZblObject*> list;
        for (ZblObject* s : selectors) list.fuegeEin(s, list.count);
        ZblObject* r = SelectComponentList(l_, &list);
        for (ZblObject* s : selectors) Destroy(s);
        return r;
    }
    ZblObject* Part(int i) const { return l_->ComponentAt(i)->object(); }
    ZblObject* l_ = nullptr;
};

TEST_F(CompSel, PicksNestedObjects) {
    EXPECT_EQ(Pick({S(2)}), Part(1));  // the object itself, no copy
    EXPECT_EQ(Pick({S(2.7)}), Part(1));
    ZblObject* e = Pick({S(3), S(2)});
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "e");
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(CompSel, RefusedSelectors) {
    struct Case {
        std::vector<ZblObject*> selectors;
        const char* tail;
    };
    Case cases[] = {
        {{S(0)}, "selection index not valid"},
        {{S(4)}, "selection index not valid"},
        {{S(-1)}, "selection index not valid"},
        {{S(kNaN)}, "selection index not valid"},
        {{S(1e12)}, "selection index not valid"},
        {{Txt({"1"})}, "selection index not valid"},
        {{new ZblObject("empty")}, "selection index not valid"},
        {{nullptr}, "selection index not valid"},
        {{S(1), S(1)}, "no such component"},  // a further brace on a numeric part
    };
    for (Case& c : cases) {
        globalError.Clear();
        Liste<ZblObject*> list;
        for (ZblObject* s : c.selectors) list.fuegeEin(s, list.count);
        EXPECT_EQ(SelectComponentList(l_, &list), nullptr) << c.tail;
        EXPECT_EQ(globalError.code, 2011);
        EXPECT_TRUE(EndsWith(ErrorText(), std::string("\n") + c.tail)) << ErrorText();
        for (ZblObject* s : c.selectors) Destroy(s);
    }

    // x{1} on a numeric object: its only component is an array.
    globalError.Clear();
    ZblObject* x = S(5);
    ZblObject* one = S(1);
    Liste<ZblObject*> list;
    list.fuegeEin(one, 0);
    EXPECT_EQ(SelectComponentList(x, &list), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "\nno such component"));
    globalError.Clear();
    EXPECT_EQ(SelectComponentList(nullptr, &list), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "\nSCL selector list empty"));
    globalError.Clear();
    Liste<ZblObject*> none;
    EXPECT_EQ(SelectComponentList(x, &none), nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "\nSCL selection list empty"));
    Destroy(x);
    Destroy(one);
}

TEST_F(CompSel, AssignmentMovesOrCopies) {
    // From a temporary: b takes its components, the temporary is left empty.
    ZblObject* b = Part(1);
    ZblObject* tmp = Num(ZblIndex(2, 1), {7, 8});
    AssignSelection(b, tmp);
    EXPECT_EQ(Values(b), (std::vector<double>{7, 8}));
    EXPECT_EQ(tmp->empty, 1);
    EXPECT_EQ(b->writeprot, 1);  // still part of the variable l
    Destroy(tmp);

    // From a variable: a copy; the variable keeps its own.
    ZblObject* y = S(9, "y");
    y->SetWriteProtection();
    AssignSelection(b, y);
    EXPECT_EQ(Values(b), std::vector<double>{9});
    EXPECT_EQ(Values(y), std::vector<double>{9});
    EXPECT_NE(b->defaultDouble, y->defaultDouble);
    Destroy(y);

    // A source inside the target: c takes a copy of c.d, which is then a
    // detached temporary for the caller to delete.
    ZblObject* c = Part(2);
    ZblObject* d = c->ComponentAt(0)->object();
    AssignSelection(c, d);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(Values(c), std::vector<double>{4});
    EXPECT_EQ(c->ComponentCount(), 1);
    EXPECT_EQ(c->writeprot, 1);
    EXPECT_EQ(d->writeprot, 0);
    delete d;

    AssignSelection(nullptr, b);
    EXPECT_EQ(globalError.code, 2005);
    EXPECT_TRUE(EndsWith(ErrorText(), "\n first argument empty"));
    globalError.Clear();
    AssignSelection(b, nullptr);
    EXPECT_TRUE(EndsWith(ErrorText(), "\n second argument empty"));
    EXPECT_EQ(Values(b), std::vector<double>{9});
}

}  // namespace
}  // namespace zbl
