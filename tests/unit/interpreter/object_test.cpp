// Objects and components: construction, type masks and defaults, copying,
// protection, moving components, detaching and searching nested objects,
// destruction, the display list, and what printing an object sends to the
// client over a pipe.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "globlist.h"
#include "object.h"
#include "xchar.h"
#include "xmask.h"
#include "xreal.h"
#include "xtime.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zjprotocol.h"

#include "../common/invariant_checks.h"
#include "../common/read_deadline.h"
#include "../common/wire_reference.h"

namespace {

using zbl::Component;
using zbl::zbllong;
using zbl::ZblObject;
using Real = zbl::ZblReal<double>;

// A rows x cols numeric array with the values in storage order.
Real* MakeReal(zbllong rows, zbllong cols, std::initializer_list<double> values) {
    // The values go into consecutive storage slots, and storage runs down the columns: for 2 x 3,
    // the list {1, 4, 2, 5, 3, 6} gives the rows 1 2 3 and 4 5 6. Nothing checks the list's
    // length, so it must not hold more than rows * cols values.
    Real* a = new Real(rows, cols);
    double* p = a->getptr();
    for (double v : values) *p++ = v;
    return a;
}

Real* Scalar(double v) {
    return MakeReal(1, 1, {v});
}

// The texts form a single row with one column per string, so {"p", "q"} has "q" at index 1.
zbl::ZblChar* MakeText(std::initializer_list<const char*> texts) {
    auto* t = new zbl::ZblChar(1, static_cast<zbllong>(texts.size()));
    zbl::zblstring* p = t->getptr();
    for (const char* s : texts) *p++ = zbl::zblstring(s);
    return t;
}

// An object with the nested objects given, in order, as its components.
ZblObject* Composed(const char* name, std::initializer_list<ZblObject*> parts) {
    // Inserting at the current count appends, which keeps the parts in the order given. The parts
    // then belong to the new object: deleting it also deletes those that are not write-protected.
    auto* o = new ZblObject(name);
    for (ZblObject* part : parts) o->InsertComponent(o->ComponentCount(), new Component(part));
    return o;
}

// Destroys an object whatever its protection (the owner's way).
void Destroy(ZblObject* o) {
    // Protection has to go first, because the destructor refuses a protected object. Lifting it
    // works down the tree, so nested objects are released as well.
    if (o == nullptr) return;
    o->DelWriteProtection();
    delete o;
}

// Gives each test fresh object lists and checks afterwards that no display object stayed
// registered. A test must therefore delete every display object it creates.
class Object : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        zbl::CreateObjectLists();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        // A non-fatal check, so that the list is still cleared on the next line and a leftover
        // entry does not reach the following test.
        EXPECT_EQ(zbl::displayList->count, 0) << "display list not left empty";
        zbl::displayList->remove();
    }
};

// ---- construction, type masks, defaults ----

TEST_F(Object, TypeMaskAndDefaultsOfEachConstructor) {
    // Kept in a variable so that the test can later compare the pointer stored in the object with
    // the one passed in.
    auto* time = new zbl::ZblTime(2);
    struct Case {
        ZblObject* obj;
        zbllong type;
        bool numericDefault;
    } cases[] = {
        {new ZblObject("e"), 0, false},
        {new ZblObject(static_cast<Real*>(nullptr), "x"), 0, false},
        {new ZblObject(Scalar(1), "r"), 1, true},
        {new ZblObject(MakeText({"a"}), "t"), 4, false},
        {new ZblObject(new zbl::ZblMask(1), "m"), 64, false},
        {new ZblObject(time, "tm"), 128, false},
        {Composed("c", {new ZblObject(Scalar(2), "in")}), zbl::kObjComposed, true},
    };
    // Type 0 goes with the empty flag and no default component. A numeric default is expected for
    // the plain number and for the composed object whose first component is a number.
    for (const Case& c : cases) {
        const char* name = c.obj->name;
        SCOPED_TRACE(name);
        EXPECT_EQ(c.obj->type, c.type);
        EXPECT_EQ(c.obj->empty, c.type == 0 ? 1 : 0);
        EXPECT_EQ(c.obj->writeprot, 0);
        EXPECT_EQ(c.obj->motherid, 0);
        EXPECT_EQ(c.obj->defaultDouble != nullptr, c.numericDefault);
        EXPECT_EQ(c.obj->defaultComponent == nullptr, c.type == 0);
        if (c.type != 0 && c.type != zbl::kObjComposed) {
            // The component is named like the object.
            ASSERT_NE(c.obj->ComponentAt(0)->name, nullptr);
            EXPECT_STREQ(c.obj->ComponentAt(0)->name, name);
        }
    }
    // Index 5 is the row built from the time array, so this depends on the order of the table.
    // Equal pointers show that the object took the array over instead of copying it.
    EXPECT_EQ(cases[5].obj->ComponentAt(0)->time(), time);
    for (const Case& c : cases) delete c.obj;
}

TEST_F(Object, ComposedTypeHasOnlyTheDisplayBitOfTheLowByte) {
    // As an unsigned 32-bit value, -240 is 2^32 - 240 = 0xFFFFFF10, whose low byte is 0x10 = 16.
    // The cast lets the single bits be tested without a sign.
    const auto t = static_cast<std::uint32_t>(zbl::kObjComposed);
    EXPECT_EQ(t, 0xFFFFFF10u);
    EXPECT_EQ(zbl::kObjComposed, -240);
    // Testing a composed type against one of these bits therefore gives 0, but a test against 16
    // succeeds. Code that must tell composed objects from display objects has to compare the whole
    // value.
    for (std::uint32_t bit : {1u, 2u, 4u, 8u, 32u, 64u, 128u}) EXPECT_EQ(t & bit, 0u) << bit;
    EXPECT_NE(t & 16u, 0u);
}

TEST_F(Object, IdsAreConsecutiveAndCopiesGetNewOnes) {
    auto* a = new ZblObject("a");
    auto* b = new ZblObject(Scalar(1), "b");
    EXPECT_GT(a->id, 0);
    // Exactly one more, because no other object is built between the two.
    EXPECT_EQ(b->id, a->id + 1);
    // A copy without a new name keeps the name and records the original's id as its mother; a copy
    // with a name gets mother 0. TransferComponents depends on this difference when it decides
    // whether the target keeps its components.
    auto* keepName = new ZblObject(b);
    auto* renamed = new ZblObject(b, "c");
    EXPECT_GT(keepName->id, b->id);
    EXPECT_GT(renamed->id, keepName->id);
    EXPECT_EQ(keepName->motherid, b->id);
    EXPECT_STREQ(keepName->name, "b");
    EXPECT_EQ(renamed->motherid, 0);
    EXPECT_STREQ(renamed->name, "c");
    for (ZblObject* o : {a, b, keepName, renamed}) delete o;
}

TEST_F(Object, ComponentLookupByName) {
    auto* o = new ZblObject("o");
    o->InsertComponent(0, new Component(Scalar(1), "x"));
    o->InsertComponent(1, new Component(Scalar(2), nullptr));
    o->InsertComponent(2, new Component(Scalar(3), nullptr));
    o->InsertComponent(3, new Component(Scalar(4), "tmp"));
    // 99 is no valid position here, so it shows whether a lookup wrote to pos.
    zbllong pos = 99;
    // An unnamed component answers to "tmp". Position 1 therefore hides the component at position
    // 3 that really carries that name.
    EXPECT_EQ(o->GetComponent("tmp", pos), o->ComponentAt(1));  // first unnamed one
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(o->GetComponent("x", pos), o->ComponentAt(0));
    EXPECT_EQ(pos, 0);
    pos = 99;
    EXPECT_EQ(o->GetComponent("X", pos), nullptr);  // case-sensitive
    EXPECT_EQ(o->GetComponent("_tmp", pos), nullptr);
    EXPECT_EQ(pos, 99);  // untouched on a miss
    delete o;
}

TEST_F(Object, InsertAndDeleteRecomputeTypeAndDefaults) {
    auto* o = new ZblObject("o");
    auto* num = new Component(Scalar(1), "n");
    o->InsertComponent(0, num);
    EXPECT_EQ(o->type, 1);
    EXPECT_EQ(o->defaultDouble, num->real());

    auto* txt = new Component(MakeText({"s"}), "t");
    // The defaults come from the first component. With the text in front, the numeric default
    // disappears although the number is still there at position 1.
    o->InsertComponent(0, txt);  // text first: composed, no numeric default
    EXPECT_EQ(o->type, zbl::kObjComposed);
    EXPECT_EQ(o->defaultComponent, txt);
    EXPECT_EQ(o->defaultDouble, nullptr);

    auto* stray = new Component(Scalar(9), "s");
    // With two components the valid positions are 0 to 2. The type and default are spoiled before
    // each call, so finding the composed type again proves that it was recomputed.
    for (zbllong bad : {-1, 3}) {  // count + 1 and -1 insert nothing
        o->defaultDouble = nullptr;
        o->type = 0;
        o->InsertComponent(bad, stray);
        EXPECT_EQ(o->ComponentCount(), 2);
        EXPECT_EQ(o->type, zbl::kObjComposed) << "recomputed even when nothing was inserted";
    }
    // Until this call the stray component still belonged to the test, since the refused insertions
    // did not take it over.
    o->InsertComponent(2, stray);  // the count appends
    EXPECT_EQ(o->ComponentAt(2), stray);

    o->DeleteComponent(7);  // out of range: nothing
    EXPECT_EQ(o->ComponentCount(), 3);
    // The order is text, n, s. Removing position 0 moves the others down, so position 1 is then s
    // and n remains.
    o->DeleteComponent(0);
    o->DeleteComponent(1);
    EXPECT_EQ(o->ComponentCount(), 1);
    EXPECT_EQ(o->type, 1);  // the remaining numeric component
    EXPECT_EQ(o->defaultDouble, num->real());
    // Removing the last component this way sets the empty flag, unlike DeleteComponents below.
    o->DeleteComponent(0);
    EXPECT_EQ(o->type, 0);
    EXPECT_EQ(o->empty, 1);
    EXPECT_EQ(o->defaultComponent, nullptr);

    // The insertion clears the empty flag left by the previous deletion, which is why it can be
    // seen as 0 after DeleteComponents.
    o->InsertComponent(0, new Component(Scalar(1), "n"));
    o->DeleteComponents();
    EXPECT_EQ(o->ComponentCount(), 0);
    EXPECT_EQ(o->type, 0);
    EXPECT_EQ(o->empty, 0) << "DeleteComponents leaves the empty flag";
    EXPECT_EQ(o->defaultDouble, nullptr);
    delete o;
}

TEST_F(Object, DefaultsFollowFirstComponentsDownTheTree) {
    auto* inner = new ZblObject(Scalar(5), "in");
    auto* mid = Composed("mid", {inner});
    auto* top = Composed("top", {mid, new ZblObject(MakeText({"b"}), "b")});
    // Pointer equality: the outer objects refer to the innermost array itself, two levels down. A
    // change made through top's default changes that array.
    EXPECT_EQ(top->defaultDouble, inner->defaultDouble);
    EXPECT_EQ(top->defaultComponent, inner->ComponentAt(0));
    EXPECT_EQ((*top->defaultDouble)[0], 5.0);
    delete top;

    auto* textFirst =
        Composed("tf", {new ZblObject(MakeText({"a"}), "a"), new ZblObject(Scalar(1), "n")});
    // The search for a numeric default does not go on to later siblings, so the number in second
    // place is not found.
    EXPECT_EQ(textFirst->defaultDouble, nullptr);
    EXPECT_EQ(textFirst->defaultComponent->type, zbl::kCompChar);
    delete textFirst;
}

// ---- copying and protection ----

TEST_F(Object, DeepCopyIsIndependentAndUnprotected) {
    auto* tm = new zbl::ZblTime(2);
    tm->SetZblTimeGran(zbl::XDay);
    tm->SetZblTimeZero(2451545);
    tm->getptr()[1] = 7;
    auto* nested = new ZblObject(MakeReal(2, 1, {1, 2}), "a");
    auto* src = Composed("x", {nested});
    src->InsertComponent(1, new Component(tm, "t"));
    src->InsertComponent(2, new Component(MakeText({"p", "q"}), "s"));
    src->InsertComponent(3, new Component(new zbl::ZblMask(1), "m"));
    // The source is protected before it is copied, to show that the copy does not inherit the flag
    // on any level checked below.
    src->SetWriteProtection();
    EXPECT_EQ(nested->writeprot, 1);

    auto* copy = new ZblObject(src, "y");
    ASSERT_EQ(copy->ComponentCount(), 4);
    EXPECT_EQ(copy->writeprot, 0);
    ZblObject* nestedCopy = copy->ComponentAt(0)->object();
    ASSERT_NE(nestedCopy, nullptr);
    EXPECT_NE(nestedCopy, nested);
    EXPECT_NE(nestedCopy->id, nested->id);
    EXPECT_EQ(nestedCopy->writeprot, 0);
    EXPECT_STREQ(nestedCopy->name, "a");
    // The nested copy keeps its name and has the nested original as its mother, even though the
    // outer copy was given a new name.
    EXPECT_EQ(nestedCopy->motherid, nested->id);

    // Elements are copied, not shared.
    (*nestedCopy->defaultDouble)[0] = 100;
    // The copy's first element was set to 100; the original still has 1, so the two share no
    // storage.
    EXPECT_EQ((*nested->defaultDouble)[0], 1.0);
    const zbl::ZblTime* tcopy = copy->ComponentAt(1)->time();
    EXPECT_NE(tcopy, tm);
    EXPECT_EQ(tcopy->GetZblTimeGran(), zbl::XDay);
    EXPECT_EQ(tcopy->GetZblTimeZero(), 2451545);
    EXPECT_EQ(tcopy->getptr()[1], 7);
    EXPECT_STREQ(copy->ComponentAt(2)->text()->getptr()[1].tocstr(), "q");
    EXPECT_NE(copy->ComponentAt(3)->mask(), src->ComponentAt(3)->mask());

    // The protected source needs Destroy, while the unprotected copy can be deleted directly.
    // Destroying the source first also means that the copy is released when its original is
    // already gone.
    Destroy(src);
    delete copy;
}

TEST_F(Object, ProtectionSpreadsThroughTheTree) {
    auto* leaf = new ZblObject(Scalar(1), "leaf");
    auto* mid = Composed("mid", {leaf});
    auto* top = Composed("top", {mid, new ZblObject(Scalar(2), "n")});
    top->SetWriteProtection();
    // The flags are 0 or 1, so a sum of 3 means that all three levels are protected.
    EXPECT_EQ(top->writeprot + mid->writeprot + leaf->writeprot, 3);
    top->DelWriteProtection();
    EXPECT_EQ(top->writeprot + mid->writeprot + leaf->writeprot, 0);
    delete top;
}

// ---- moving components ----

TEST_F(Object, TransferFromUnprotectedSourceMovesTheComponents) {
    auto* target = new ZblObject(MakeText({"old"}), "x");
    auto* src = new ZblObject(MakeReal(1, 2, {1, 2}), nullptr);
    // Remembered before the transfer, because afterwards the source no longer holds it.
    Component* moved = src->ComponentAt(0);
    target->TransferComponents(src);
    ASSERT_EQ(target->ComponentCount(), 1);
    // The same component, not a copy: an unprotected source gives up its contents, and the
    // target's old text is replaced.
    EXPECT_EQ(target->ComponentAt(0), moved);
    EXPECT_EQ(target->type, 1);
    EXPECT_EQ(target->defaultDouble, moved->real());
    EXPECT_EQ(src->ComponentCount(), 0);
    EXPECT_EQ(src->empty, 1);
    EXPECT_EQ(src->type, 0);
    EXPECT_EQ(src->defaultComponent, nullptr);
    // The emptied source is still a live object and remains the caller's to delete.
    delete src;
    delete target;
}

TEST_F(Object, TransferFromProtectedSourceCopiesAndKeepsTheSource) {
    auto* nested = new ZblObject(Scalar(3), "a");
    auto* src = Composed("v", {nested});
    src->SetWriteProtection();
    auto* target = new ZblObject(Scalar(0), "x");
    target->TransferComponents(src);
    ASSERT_EQ(target->ComponentCount(), 1);
    ZblObject* got = target->ComponentAt(0)->object();
    ASSERT_NE(got, nullptr);
    // The protection of the source forces a deep copy, so the nested object arrives with a new
    // address and a new id.
    EXPECT_NE(got, nested);
    EXPECT_NE(got->id, nested->id);
    EXPECT_EQ(target->type, zbl::kObjComposed);
    EXPECT_EQ(src->ComponentCount(), 1);
    EXPECT_EQ(src->ComponentAt(0)->object(), nested);
    EXPECT_EQ(src->writeprot, 1);
    Destroy(src);
    delete target;
}

TEST_F(Object, TransferEdgeCases) {
    // Empty source: nothing changes, not even the target's protection.
    auto* target = new ZblObject(Scalar(1), "x");
    target->SetWriteProtection();
    auto* none = new ZblObject("none");
    target->TransferComponents(none);
    // Transferring an object to itself must leave it alone; its single component is still counted
    // below.
    target->TransferComponents(target);
    EXPECT_EQ(target->ComponentCount(), 1);
    EXPECT_EQ(target->writeprot, 1);

    // A protected target is protected again, with what it received.
    auto* nested = new ZblObject(Scalar(2), "a");
    auto* src = Composed("s", {nested});
    // The target's protection does not block the transfer. The old number is replaced by the moved
    // component, and the protection is then applied to the new tree, so nested becomes protected
    // too.
    target->TransferComponents(src);
    EXPECT_EQ(target->writeprot, 1);
    EXPECT_EQ(nested->writeprot, 1);
    EXPECT_EQ(target->ComponentAt(0)->object(), nested);

    Destroy(target);
    delete src;
    delete none;
}

TEST_F(Object, TargetWhoseMotherIsTheSourceKeepsItsComponents) {
    for (bool protectedSource : {true, false}) {
        SCOPED_TRACE(protectedSource ? "protected source" : "unprotected source");
        auto* src = new ZblObject(MakeReal(1, 1, {2}), "s");
        // Copying without a new name sets the mother relation that this test is about.
        auto* target = new ZblObject(src);  // motherid = src's id
        ASSERT_EQ(target->motherid, src->id);
        Component* kept = target->ComponentAt(0);
        Component* srcComp = src->ComponentAt(0);
        if (protectedSource) src->SetWriteProtection();
        target->TransferComponents(src);
        // One kept component plus one received. Without the mother relation the received one would
        // have replaced the old one, leaving a count of 1.
        ASSERT_EQ(target->ComponentCount(), 2);
        EXPECT_EQ(target->ComponentAt(0), kept);
        if (protectedSource) {
            EXPECT_NE(target->ComponentAt(1), srcComp);
            EXPECT_EQ(src->ComponentCount(), 1);
        } else {
            // The moved components follow the kept ones; nothing is lost.
            EXPECT_EQ(target->ComponentAt(1), srcComp);
            EXPECT_EQ(src->empty, 1);
        }
        // Two numbers side by side make a composed object; type 1 was seen above with a single
        // numeric component.
        EXPECT_EQ(target->type, zbl::kObjComposed);
        Destroy(src);
        delete target;
    }
}

// ---- detaching and searching ----

TEST_F(Object, TransferZblObjectDetachesANestedObject) {
    auto* wanted = new ZblObject(Scalar(7), "w");
    auto* sibling = new ZblObject(Scalar(8), "s");
    auto* mid = Composed("mid", {sibling, wanted});
    auto* other = new ZblObject(Scalar(9), "o");
    auto* container = Composed("_tmp", {other, mid});

    ZblObject absent("absent");
    // A search that finds nothing returns null and leaves the container as it was, so the caller
    // can tell a miss without any damage.
    EXPECT_EQ(container->TransferZblObject(&absent), nullptr);
    EXPECT_EQ(container->ComponentCount(), 2);

    // From here on mid and sibling must not be used: they are destroyed along with the component
    // that led to the wanted object.
    ZblObject* got = container->TransferZblObject(wanted);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ((*got->defaultDouble)[0], 7.0);
    // The component through which the search passed is gone, with mid.
    ASSERT_EQ(container->ComponentCount(), 1);
    EXPECT_EQ(container->ComponentAt(0)->object(), other);
    delete container;
    // The detached object belongs to the caller and is no longer released with the container.
    delete got;
}

TEST_F(Object, ContainsZblObjectSearchesOnlyThroughComposedObjects) {
    auto* deep = new ZblObject(Scalar(1), "d");
    auto* mid = Composed("m", {new ZblObject(Scalar(0), "z"), deep});
    auto* top = Composed("t", {new ZblObject(MakeText({"q"}), "q"), mid});
    EXPECT_EQ(top->ContainsZblObject(deep->id), deep);
    EXPECT_EQ(top->ContainsZblObject(mid->id), mid);
    // The search starts with the object itself, so its own id is a match.
    EXPECT_EQ(top->ContainsZblObject(top->id), top);
    // The temporary lives until the end of the expression and has an id of its own, which makes it
    // an id that is certainly not in the tree.
    EXPECT_EQ(top->ContainsZblObject(ZblObject("n").id), nullptr);
    EXPECT_EQ(deep->ContainsZblObject(deep->id), deep);
    // The search goes downwards only: the enclosing object cannot be found from its component.
    EXPECT_EQ(deep->ContainsZblObject(mid->id), nullptr);
    delete top;
}

// ---- destruction ----

TEST_F(Object, ProtectedNestedObjectSurvivesItsContainer) {
    auto* shared = new ZblObject(Scalar(4), "shared");
    auto* container = Composed("c", {shared});
    // Protecting the nested object alone leaves its container unprotected, so the container can be
    // deleted while the shared object stays alive and must be released separately.
    shared->SetWriteProtection();
    delete container;
    EXPECT_EQ((*shared->defaultDouble)[0], 4.0);
    Destroy(shared);
}

TEST_F(Object, DestroyingAProtectedObjectIsRefused) {
    // The cast picks the constructor that takes a name, as a bare nullptr would fit several
    // overloads.
    auto* o = new ZblObject(static_cast<const char*>(nullptr));
    Component* c = new Component(Scalar(6), "c");
    o->InsertComponent(0, c);
    o->SetWriteProtection();
    ::testing::internal::CaptureStderr();
    // The destructor reports the refusal and leaves the components alone, but o itself must not be
    // used after the delete. The component is therefore reached through c and released by hand.
    delete o;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "internal ERROR: ~Obj:  ZblObject was write protected!\n");
    // The component was not released.
    EXPECT_EQ((*c->real())[0], 6.0);
    delete c;
}

// ---- display list ----

// A component of the display code; no payload.
Component* DisplayComponent() {
    auto* c = new Component(static_cast<Real*>(nullptr), "d");
    // The code has to be set before the component is put into an object, because the object
    // derives its type, and its entry in the display list, from it.
    c->type = zbl::kCompDisplay;
    return c;
}

TEST_F(Object, DisplayObjectsEnterAndLeaveTheDisplayList) {
    auto& disp = *zbl::displayList;
    auto* d = new ZblObject(DisplayComponent(), "d");
    EXPECT_EQ(d->type, zbl::kObjDisplay);
    ASSERT_EQ(disp.count, 1);
    zbl::dispAppend(d);  // once only
    EXPECT_EQ(disp.count, 1);

    auto* copy = new ZblObject(d);
    auto* renamed = new ZblObject(d, "r");
    // Both copies register themselves, with and without a new name: 1 + 2 = 3.
    EXPECT_EQ(disp.count, 3);

    // Receiving a display's components moves the entry to the receiver.
    auto* target = new ZblObject("t");
    target->TransferComponents(copy);
    // Still three: the entry of copy is dropped and one for target is added.
    EXPECT_EQ(disp.count, 3);
    zbllong pos = -1;
    EXPECT_EQ(zbl::FindObjectById(&disp, copy->id, pos), nullptr);
    EXPECT_EQ(zbl::FindObjectById(&disp, target->id, pos), target);

    // Destruction leaves the display list and the global object list.
    zbl::globObjList->fuegeEin(d, 0);
    // Counted after d was inserted, so the deletion must bring the count down by exactly one.
    const int globalCount = zbl::globObjList->count;
    delete d;
    EXPECT_EQ(disp.count, 2);
    EXPECT_EQ(zbl::globObjList->count, globalCount - 1);

    // With two entries left, position 5 is out of range; the call reports 0 and removes nothing.
    EXPECT_EQ(zbl::dispRemove(5), 0);
    // Looks up the current position first, since earlier removals shift the entries.
    zbl::FindObjectById(&disp, renamed->id, pos);
    EXPECT_EQ(zbl::dispRemove(pos), 1);
    ::testing::internal::CaptureStderr();
    delete renamed;  // no longer listed
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "display not found in displayList\n");
    delete target;
    delete copy;
    EXPECT_EQ(disp.count, 0);
}

// ---- trace lines ----

TEST_F(Object, TraceLines) {
    zbl::vmkdebug = 1;
    ::testing::internal::CaptureStderr();
    auto* o = new ZblObject("n");
    auto* c = new ZblObject(Scalar(1), "v");
    // The ids are needed for the comparison but cannot be read once the objects are deleted.
    const std::string oid = std::to_string(o->id);
    const std::string cid = std::to_string(c->id);
    delete o;
    delete c;
    // Switched off before the checks, so that a failing one does not leave tracing on for later
    // tests.
    zbl::vmkdebug = 0;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Obj:\tconstruct\t"), std::string::npos);
    // The construct line of an empty object ends right after the id, whereas its destruct line,
    // checked below, does carry the name.
    EXPECT_NE(err.find("\t" + oid + "\n"), std::string::npos) << "empty object: no name";
    EXPECT_NE(err.find("\t" + cid + "\tv\n"), std::string::npos);
    EXPECT_NE(err.find("Obj: destruct\t\t"), std::string::npos);
    EXPECT_NE(err.find("\t" + oid + "\tn\n"), std::string::npos);
    EXPECT_NE(err.find("Comp:\tconstruct\t"), std::string::npos);
    EXPECT_NE(err.find("Comp: destruct\t\t"), std::string::npos);
}

// ---- printing to the client ----

using zbltest::wire::Be32;
using zbltest::wire::Bytes;
using zbltest::wire::Stuff;

// One whole text output that fits in the last chunk.
Bytes TextOutput(const Bytes& text) {
    Bytes raw = Be32(10007) + Be32(10014);
    // The length counts the text before stuffing, and an empty text has no length field at all.
    // The matrix test below, for example, has a 19-byte head and two rows of 33, giving 85.
    if (!text.empty()) raw += Be32(static_cast<std::uint32_t>(text.size())) + text;
    return Stuff(raw);
}

// Replaces the global protocol object with one that writes into a pipe, so that a test can print
// an object and then compare the exact bytes sent.
class ObjectPrint : public Object {
  protected:
    void SetUp() override {
        Object::SetUp();
        ASSERT_EQ(pipe(in_), 0);
        ASSERT_EQ(pipe(out_), 0);
        // The write end stays open during the test, so a blocking read would wait for more data
        // once the pipe is drained. Without blocking, the read fails instead and Written can
        // return.
        fcntl(out_[0], F_SETFL, O_NONBLOCK);
        saved_ = zbl::protocol;
        proto_ = new zbl::ZJprotocol(in_[0], out_[1]);
        zbl::protocol = proto_;
    }
    void TearDown() override {
        // The global pointer is restored before the protocol object is deleted, so it does not
        // point to a destroyed object. The pipes are closed after that.
        zbl::protocol = saved_;
        delete proto_;
        for (int fd : {in_[0], in_[1], out_[0], out_[1]}) close(fd);
        Object::TearDown();
    }
    // Reading drains the pipe, so each call returns what was sent since the previous one. Printing
    // and reading happen one after the other in the same thread, so a test's output has to fit in
    // the pipe.
    Bytes Written() {
        Bytes all;
        char buf[65536];
        ssize_t n;
        while ((n = read(out_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }
    zbltest::ReadDeadline deadline_;
    int in_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    zbl::ZJprotocol* proto_ = nullptr;
    zbl::ZJprotocol* saved_ = nullptr;
};

const Bytes kHeadA = "\r\nContents of a\r\n\r\n";

TEST_F(ObjectPrint, NumericObjectIsSentAsPrintedMatrix) {
    // Rows 1 2 3 and 4 5 6; "% 8.5g" gives seven blanks and the digit.
    auto* a = new ZblObject(MakeReal(2, 3, {1, 4, 2, 5, 3, 6}), "a");
    a->Print(nullptr);
    const Bytes e = "       ";
    const Bytes row1 = "[1,] " + e + "1 " + e + "2 " + e + "3 \n";
    const Bytes row2 = "[2,] " + e + "4 " + e + "5 " + e + "6 \n";
    // 5 characters of row label, 3 times 9 for a padded number and its blank, and the line feed: 5
    // + 27 + 1 = 33.
    EXPECT_EQ(row1.size(), 33u);
    EXPECT_EQ(Written(), TextOutput(kHeadA + row1 + row2));
    delete a;
}

TEST_F(ObjectPrint, EmptyObjectAndComposedPaths) {
    auto* e = new ZblObject(static_cast<Real*>(nullptr), "x");
    e->Print(nullptr);
    // The message for an empty object has no head line and does not mention the name x.
    EXPECT_EQ(Written(), TextOutput("\t is empty\n"));
    delete e;

    // x = {a: numeric, b: empty} prints under x.a, then b as empty.
    auto* x = Composed("x", {new ZblObject(Scalar(2.5), "a"), new ZblObject("b")});
    x->Print(nullptr);
    // 2.5 takes three of the eight places, so five blanks of padding follow the one that ends the
    // row label.
    const Bytes row = "[1,]      2.5 \n";
    EXPECT_EQ(Written(),
              TextOutput("\r\nContents of x.a\r\n\r\n" + row) + TextOutput("\t is empty\n"));
    // A prefix comes first; the component's own name is not used.
    x->Print("top");
    const Bytes w = Written();
    EXPECT_NE(w.find("Contents of top.x.a"), Bytes::npos);
    delete x;

    auto* unnamed = new ZblObject(Scalar(1), nullptr);
    unnamed->Print(nullptr);
    // An object without a name is shown as _tmp. The text searched for contains a carriage return,
    // so it goes through the same stuffing as the output.
    EXPECT_NE(Written().find(Stuff("Contents of _tmp\r")), Bytes::npos);
    delete unnamed;
}

TEST_F(ObjectPrint, TextObjectIsSentLineByLine) {
    auto* s = new ZblObject(MakeText({"ab", "c"}), "s");
    s->Print(nullptr);
    // Lines are split at line feeds; every non-empty line gets CR LF, so the
    // head line's own CRs stay in front of them.
    EXPECT_EQ(Written(), TextOutput("\r\r\nContents of s\r\r\n\r\r\n[1,] \"ab\" \"c\"\r\n"));
    delete s;
}

TEST_F(ObjectPrint, MaskObjectGoesOutAsFramedText) {
    auto* m = new zbl::ZblMask(1);
    // Five different values, so that a swapped field would show in the printed R, G, B, SYM and S.
    m->getptr()[0] = zbl::zblmask(1, 2, 3, 4, 5);
    auto* o = new ZblObject(m, "m");
    o->Print(nullptr);
    EXPECT_EQ(Written(),
              TextOutput("\r\nContents of unnamed object\r\n\r\n[1,] R=1 G=2 B=3 SYM=4 S=5 \n"));
    delete o;
}

TEST_F(ObjectPrint, TimeObjectIsNotShown) {
    auto* o = new ZblObject(new zbl::ZblTime(1), "t");
    o->Print(nullptr);
    // Printing a time object sends nothing to the client; the refusal is recorded as an error
    // instead.
    EXPECT_EQ(Written(), "");
    EXPECT_EQ(zbl::globalError.isSet, 1);
    EXPECT_EQ(zbl::globalError.code, 27);
    // A fatal check, because the next line builds a string from this pointer.
    ASSERT_NE(zbl::globalError.text, nullptr);
    EXPECT_NE(Bytes(zbl::globalError.text).find("please use dayofweek etc."), Bytes::npos);
    delete o;
}

// The pool of released single numbers hands out only plain temporaries: an
// entry that was protected after it entered the pool (a variable's object)
// is caught when taken instead of being overwritten as a new number.
TEST(SingleNumberPoolDeathTest, AProtectedEntryIsCaughtWhenTaken) {
    // The death test relies on the invariant check being active; without it the process would not
    // end as expected.
    ZBL_SKIP_WITHOUT_CHECKS();
    // The block runs in a child process, so neither the exit nor the spoiled pool entry affects
    // other tests. The flag is set after the release, and the next request takes that same entry
    // from the pool and has to stop on it.
    EXPECT_EXIT(
        {
            zbl::ZblObject* o = zbl::NewSingleNumber(1.0);
            zbl::ReleaseTemporary(o);
            o->writeprot = 1;
            zbl::NewSingleNumber(2.0);
        },
        testing::ExitedWithCode(1), "invariant broken: o->writeprot == 0");
}

}  // namespace
