// Variables (bindings by position and direct bindings, their lookup and the
// stale-position error) and the tidy-up of object lists.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "globlist.h"
#include "objdirectory.h"
#include "object.h"
#include "tokenlist.h"
#include "variable.h"
#include "xreal.h"
#include "zblerror.h"

namespace {

using zbl::Component;
using zbl::Liste;
using zbl::zbllong;
using zbl::ZblObject;
using Real = zbl::ZblReal<double>;

// Builds a named object around a 1x1 matrix holding v. The caller owns the result: a test appends
// it to a list that TearDown empties, puts it into a Component, or deletes it itself. The name may
// be null, as for a literal.
ZblObject* Filled(const char* name, double v) {
    auto* a = new Real(1, 1);
    (*a)[0] = v;
    return new ZblObject(a, name);
}

// Replaces objList by a list of its own for the test and restores it.
class ListFixture : public zbl_test::ErrorRecordTest {
  protected:
    // CreateObjectLists runs before objList is saved, so saved_ holds the list that is current
    // after that call. From then on positions are looked up in frame_.
    void SetUp() override {
        ErrorRecordTest::SetUp();
        zbl::CreateObjectLists();
        saved_ = zbl::objList;
        zbl::objList = &frame_;
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        // The global must leave frame_ or other_ before the fixture dies, or it would point to a
        // destroyed list.
        zbl::objList = saved_;
        for (Liste<ZblObject*>* l : {&frame_, &other_}) {
            while (l->count > 0) {
                // The object is fetched before its node is removed, since the head is the only way
                // to reach it. A lookup may have left writeprot at 1, so the protection is lifted
                // before the delete.
                ZblObject* o = l->head->value;
                l->loesche(0);
                o->DelWriteProtection();
                delete o;
            }
        }
    }
    // Inserting at count puts the object last, so its position equals the number of objects
    // appended before it.
    static void Append(Liste<ZblObject*>& l, ZblObject* o) { l.fuegeEin(o, l.count); }

    Liste<ZblObject*> frame_;
    Liste<ZblObject*> other_;
    Liste<ZblObject*>* saved_ = nullptr;
};

// Shares its name with the class under test, which is why the tests write zbl::Variable in full.
class Variable : public ListFixture {};

TEST_F(Variable, PositionBindingResolvesOnceAndProtectsTheTree) {
    Append(frame_, Filled("a", 1));
    auto* nested = Filled("in", 2);
    auto* b = new ZblObject("b");
    // The nested object lets the test see that a lookup protects components as well as the object
    // found.
    b->InsertComponent(0, new Component(nested));
    Append(frame_, b);

    zbl::Variable v("b", 1);
    EXPECT_EQ(v.useObj, nullptr);
    EXPECT_EQ(v.GetZblObject(), b);
    EXPECT_EQ(b->writeprot, 1);
    EXPECT_EQ(nested->writeprot, 1);

    // Another frame becomes current: the cached object stays until the
    // binding forgets it.
    Append(other_, Filled("x", 0));
    // Position 1 holds a "b" in this list too, so the same binding can resolve here once it has
    // forgotten the first object.
    Append(other_, Filled("b", 5));
    zbl::objList = &other_;
    EXPECT_EQ(v.GetZblObject(), b);
    v.ForgetObject();
    EXPECT_EQ(v.GetZblObject(), other_.head->next->value);
    EXPECT_EQ(zbl::globalError.isSet, 0);
}

TEST_F(Variable, DirectBindingKeepsObjectAndProtection) {
    auto* lit = Filled(nullptr, 3);
    // A direct binding has index -1 and no position to search again, so ForgetObject must leave
    // its object in place. Its lookup also leaves writeprot at 0.
    zbl::Variable v(lit);
    EXPECT_STREQ(v.name, "_tmp");
    EXPECT_EQ(v.index, -1);
    v.ForgetObject();
    EXPECT_EQ(v.GetZblObject(), lit);
    EXPECT_EQ(lit->writeprot, 0);
    // This object was never in a list, so TearDown would not reach it.
    delete lit;

    zbl::Variable unnamed(nullptr, 0);
    EXPECT_STREQ(unnamed.name, "_tmp");
}

TEST_F(Variable, UnresolvableBindingStopsTheStatement) {
    Append(frame_, Filled("a", 1));
    struct Case {
        // With one object in frame_, index 1 is the first position past the end and 7 lies well
        // beyond it. The -1 case binds directly to a null object.
        zbllong index;
        bool directNull;
    } cases[] = {{1, false}, {7, false}, {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Without clearing, the error left by one case would satisfy the checks of the next.
        zbl::globalError.Clear();
        ZblObject* none = nullptr;
        std::unique_ptr<zbl::Variable> v(c.directNull ? new zbl::Variable(none)
                                                      : new zbl::Variable("q", c.index));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(v->GetZblObject(), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Variable::ZblObject:   Fatal error: Can't get UseZblObject!\n");
        EXPECT_EQ(zbl::globalError.isSet, 1);
        EXPECT_EQ(zbl::globalError.code, 2011);
    }
}

TEST_F(Variable, TokenCodeReadsNameAndPosition) {
    zbl::InstallVariableAccess();
    // frame_ is empty, so position 4 could not be resolved; the accessors only report the stored
    // name and position.
    zbl::Variable v("abc", 4);
    ASSERT_NE(zbl::boundRecords.variableName, nullptr);
    EXPECT_STREQ(zbl::boundRecords.variableName(&v), "abc");
    EXPECT_EQ(zbl::boundRecords.variablePosition(&v), 4);
}

class TidyUp : public ListFixture {
  protected:
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        // Walks the next links, while the test below also goes by index, so both ways through the
        // list are checked after removals.
        for (auto* n = frame_.head; n != nullptr; n = n->next) out.push_back(n->value->Name());
        return out;
    }
};

TEST_F(TidyUp, RemovesEmptyObjectsAndKeepsTheOrderOfTheRest) {
    using Names_t = std::vector<std::string>;
    struct Case {
        std::vector<bool> filled;
        Names_t kept;
    } cases[] = {
        {{false, false, true}, {"o2"}},
        {{true, true}, {"o0", "o1"}},
        {{true, false, true, false}, {"o0", "o2"}},
        {{false, false}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.filled.size(); ++i) {
            // The name carries the original position, so {true, false, true, false} must leave o0
            // and o2.
            const std::string name = std::string("o").append(std::to_string(i));
            Append(frame_, c.filled[i] ? Filled(name.c_str(), 1) : new ZblObject(name.c_str()));
        }
        zbl::TidyUp(&frame_);
        EXPECT_EQ(Names(), c.kept);
        EXPECT_EQ(frame_.count, static_cast<int>(c.kept.size()));
        // The list is still walked correctly by index after the removals.
        for (int i = 0; i < frame_.count; ++i) EXPECT_EQ(frame_[i]->Name(), c.kept[i]);
        // Empties frame_ for the next case. The SetUp after it pairs with the TearDown the
        // framework runs at the end.
        TearDown();
        SetUp();
    }
    zbl::TidyUp(nullptr);
}

TEST_F(TidyUp, ProtectedEmptyObjectIsReleased) {
    // A name that the binding created and a lookup protected, but that no
    // statement filled.
    auto* unfilled = new ZblObject("g");
    Append(frame_, unfilled);
    Append(frame_, Filled("f", 1));
    zbl::Variable v("g", 0);
    ASSERT_EQ(v.GetZblObject(), unfilled);
    ASSERT_EQ(unfilled->writeprot, 1);
    ::testing::internal::CaptureStderr();
    // From here v still caches the released object, so it must not be asked for it again.
    zbl::TidyUp(&frame_);
    // Released, not refused (the sanitizer build checks that nothing leaks).
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(frame_.count, 1);
    EXPECT_STREQ(frame_.head->value->Name(), "f");
}

}  // namespace
