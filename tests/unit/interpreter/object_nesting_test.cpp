// Nesting of objects: the depth an object keeps between questions must agree
// with a fresh walk of its tree after every kind of change, also changes deep
// inside the tree; and no object ever becomes its own component, whichever
// way components join it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../common/error_record_test.h"
#include "globlist.h"
#include "object.h"
#include "xreal.h"
#include "zblerror.h"

namespace {

using zbl::Component;
using zbl::zbllong;
using zbl::ZblObject;
using Real = zbl::ZblReal<double>;

ZblObject* Number(const char* name, double v) {
    auto* a = new Real(1);
    (*a)[0] = v;
    return new ZblObject(a, name);
}

// An object holding the given objects (taken over) as its components.
ZblObject* List(const char* name, std::initializer_list<ZblObject*> parts) {
    auto* o = new ZblObject(name);
    for (ZblObject* p : parts) o->InsertComponent(o->ComponentCount(), new Component(p));
    return o;
}

ZblObject* Nested(const ZblObject* o, zbllong pos) {
    return o->ComponentAt(pos)->object();
}

// The depth of o's tree by a walk of a copy, which keeps nothing yet.
zbllong WalkedDepth(const ZblObject* o) {
    ZblObject copy(o);
    return copy.NestingDepth();
}

// Whether o's tree holds an object twice on one path down (a cycle), looked
// for to a bounded depth so that a cycle ends the search.
bool HoldsItself(const ZblObject* top, const ZblObject* o, int budget) {
    if (budget == 0) return true;
    for (auto* node = o->components.head; node != nullptr; node = node->next) {
        const ZblObject* nested = node->value->object();
        if (nested == nullptr) continue;
        if (nested == top || HoldsItself(top, nested, budget - 1)) return true;
    }
    return false;
}

class ObjectNesting : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        zbl::CreateObjectLists();
    }
};

// Each row builds "top" = list(a = list(b = list(7)), 5), asks its depth
// (3 + 1 = 4 levels: top, a, b, the number), changes something, possibly
// deep inside, and then asks again: the answer must be the walk's.
struct Change {
    const char* what;
    std::function<void(ZblObject* top)> apply;
    zbllong depth;  // levels after the change, counted by hand
};

TEST_F(ObjectNesting, KeptDepthFollowsEveryChangeOfTheTree) {
    const Change changes[] = {
        {.what = "nothing", .apply = [](ZblObject*) {}, .depth = 4},
        {.what = "a level appended deep inside",
         .apply =
             [](ZblObject* top) {
                 ZblObject* b = Nested(Nested(top, 0), 0);
                 b->AppendComponent(new Component(List("c", {Number("d", 1)})));
             },
         .depth = 5},
        {.what = "a level inserted at the front deep inside",
         .apply =
             [](ZblObject* top) {
                 ZblObject* b = Nested(Nested(top, 0), 0);
                 b->InsertComponent(0, new Component(List("c", {Number("d", 1)})));
             },
         .depth = 5},
        {.what = "the deep branch deleted",
         .apply = [](ZblObject* top) { Nested(top, 0)->DeleteComponent(0); },
         .depth = 2},
        {.what = "all components of a nested list destroyed",
         .apply = [](ZblObject* top) { Nested(top, 0)->DeleteComponents(); },
         .depth = 2},
        {.what = "a nested list given a deeper value",
         .apply =
             [](ZblObject* top) {
                 ZblObject* value = List(nullptr, {List("x", {List("y", {Number("z", 1)})})});
                 Nested(top, 0)->TransferComponents(value);
                 delete value;
             },
         .depth = 5},
        {.what = "a nested list given a flat value",
         .apply =
             [](ZblObject* top) {
                 ZblObject* value = Number(nullptr, 3);
                 Nested(top, 0)->TransferComponents(value);
                 delete value;
             },
         .depth = 2},
        {.what = "a deep object detached",
         .apply =
             [](ZblObject* top) {
                 ZblObject* b = Nested(Nested(top, 0), 0);
                 delete top->TransferZblObject(b);
             },
         .depth = 2},
        {.what = "a deep value appended at the top",
         .apply =
             [](ZblObject* top) {
                 top->AppendComponent(
                     new Component(List("p", {List("q", {List("r", {Number("s", 1)})})})));
             },
         .depth = 5},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ZblObject* top = List("top", {List("a", {List("b", {Number("n", 7)})}), Number("five", 5)});
        ASSERT_EQ(top->NestingDepth(), 4);
        ASSERT_EQ(Nested(top, 0)->NestingDepth(), 3);
        c.apply(top);
        EXPECT_EQ(top->NestingDepth(), c.depth);
        EXPECT_EQ(top->NestingDepth(), WalkedDepth(top));
        if (top->ComponentCount() > 0 && Nested(top, 0) != nullptr) {
            EXPECT_EQ(Nested(top, 0)->NestingDepth(), WalkedDepth(Nested(top, 0)));
        }
        delete top;
    }
}

TEST_F(ObjectNesting, AppendingKeepsTheDepthWithoutWalkingTheList) {
    // A list grown one element at a time answers from its kept depth; the
    // answers stay those of a walk whatever the elements' depths.
    ZblObject* l = List("l", {Number("one", 1)});
    EXPECT_EQ(l->NestingDepth(), 2);
    const zbllong deepest[] = {2, 2, 4, 4, 5};
    ZblObject* elements[] = {Number("a", 1), Number("b", 2),
                             List("c", {List("d", {Number("e", 3)})}), Number("f", 4),
                             List("g", {List("h", {List("i", {Number("j", 5)})})})};
    for (int k = 0; k < 5; ++k) {
        l->AppendComponent(new Component(elements[k]));
        EXPECT_EQ(l->NestingDepth(), deepest[k]) << k;
        EXPECT_EQ(WalkedDepth(l), deepest[k]) << k;
    }
    EXPECT_EQ(l->ComponentCount(), 6);
    delete l;
}

TEST_F(ObjectNesting, NoObjectBecomesItsOwnComponent) {
    // Through a transfer from a temporary that holds the target: the target
    // empty, holding values, and with a mother relation that keeps them.
    for (int values = 0; values <= 2; ++values) {
        SCOPED_TRACE(values);
        ZblObject* x = new ZblObject("x");
        for (int k = 0; k < values; ++k) x->AppendComponent(new Component(Number("v", k)));
        ZblObject* temp = new ZblObject(new Component(x), nullptr);
        x->TransferComponents(temp);
        delete temp;
        ASSERT_EQ(x->ComponentCount(), 1);
        const ZblObject* element = Nested(x, 0);
        ASSERT_NE(element, nullptr);
        EXPECT_NE(element, x);
        EXPECT_STREQ(element->Name(), "x");
        EXPECT_EQ(element->ComponentCount(), values);
        EXPECT_FALSE(HoldsItself(x, x, 50));
        EXPECT_EQ(x->NestingDepth(), values > 0 ? 3 : 2);
        delete x;
    }
    {
        // Deeper in the temporary's tree, and more than once.
        ZblObject* x = new ZblObject("x");
        x->AppendComponent(new Component(Number("v", 4)));
        ZblObject* temp = new ZblObject(static_cast<const char*>(nullptr));
        temp->AppendComponent(new Component(x));
        ZblObject* inner = new ZblObject("inner");
        inner->AppendComponent(new Component(x));
        temp->AppendComponent(new Component(inner));
        x->TransferComponents(temp);
        delete temp;
        EXPECT_FALSE(HoldsItself(x, x, 50));
        ASSERT_EQ(x->ComponentCount(), 2);
        EXPECT_EQ(Nested(x, 0)->ComponentCount(), 1);
        EXPECT_EQ(Nested(Nested(x, 1), 0)->ComponentCount(), 1);
        EXPECT_NE(Nested(x, 0), Nested(Nested(x, 1), 0));
        delete x;
    }
    {
        // A target whose mother is the temporary keeps its components, and
        // the element holding it gets a copy of them.
        ZblObject* x = new ZblObject("x");
        x->AppendComponent(new Component(Number("v", 4)));
        ZblObject* temp = new ZblObject(new Component(x), nullptr);
        x->motherid = temp->id;
        x->TransferComponents(temp);
        delete temp;
        EXPECT_FALSE(HoldsItself(x, x, 50));
        ASSERT_EQ(x->ComponentCount(), 2);
        EXPECT_EQ(Nested(x, 1)->ComponentCount(), 1);
        delete x;
    }
    {
        // Inserted or appended directly, or inside another object.
        const std::function<void(ZblObject*, Component*)> joins[] = {
            [](ZblObject* x, Component* c) { x->InsertComponent(0, c); },
            [](ZblObject* x, Component* c) { x->InsertComponent(x->ComponentCount(), c); },
            [](ZblObject* x, Component* c) { x->AppendComponent(c); },
        };
        for (const auto& join : joins) {
            ZblObject* x = new ZblObject("x");
            x->AppendComponent(new Component(Number("v", 4)));
            x->SetWriteProtection();  // shared: the components must not own it
            join(x, new Component(x));
            ZblObject* wrapper = new ZblObject("w");
            wrapper->AppendComponent(new Component(x));
            join(x, new Component(wrapper));
            EXPECT_FALSE(HoldsItself(x, x, 50));
            EXPECT_EQ(x->ComponentCount(), 3);
            EXPECT_EQ(x->NestingDepth(), WalkedDepth(x));
            x->DelWriteProtection();
            delete x;
        }
    }
}

}  // namespace
