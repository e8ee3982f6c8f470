// Lookups in long object lists through their directory: they must answer as
// a walk of the list would after every kind of change the interpreter makes
// (appends, removals, inserts, direct node edits, a new list in the place of
// an old one), and tidy-ups must still find every empty object.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objdirectory.h"
#include "object.h"
#include "xreal.h"

namespace {

using zbl::Liste;
using zbl::zbllong;
using zbl::ZblObject;
using Real = zbl::ZblReal<double>;

ZblObject* Filled(const std::string& name, double v) {
    auto* a = new Real(1, 1);
    (*a)[0] = v;
    return new ZblObject(a, name.c_str());
}

void Destroy(Liste<ZblObject*>* l) {
    while (l->count > 0) {
        ZblObject* o = l->head->value;
        l->loesche(0);
        o->DelWriteProtection();
        delete o;
    }
    zbl::ForgetObjectList(l);
}

// What a walk of the list answers: the first position of the name, or -1.
zbllong Walked(const Liste<ZblObject*>& l, const std::string& name) {
    zbllong i = 0;
    for (auto* n = l.head; n != nullptr; n = n->next, ++i) {
        if (n->value->Name() == name) return i;
    }
    return -1;
}

// Every name of the list, one never used, and each position agree with a walk.
void ExpectAgrees(Liste<ZblObject*>& l) {
    zbllong i = 0;
    for (auto* n = l.head; n != nullptr; n = n->next, ++i) {
        zbllong pos = -2;
        ZblObject* found = zbl::FindObjectByName(&l, n->value->Name(), pos);
        ASSERT_EQ(pos, Walked(l, n->value->Name())) << n->value->Name();
        ASSERT_NE(found, nullptr);
        ASSERT_STREQ(found->Name(), n->value->Name());
        ASSERT_EQ(zbl::ObjectAtPosition(&l, i), n->value) << i;
    }
    zbllong pos = 0;
    EXPECT_EQ(zbl::FindObjectByName(&l, "never", pos), nullptr);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(zbl::ObjectAtPosition(&l, l.count), nullptr);
    EXPECT_EQ(zbl::ObjectAtPosition(&l, -1), nullptr);
}

class ObjectDirectory : public ::testing::Test {
  protected:
    void TearDown() override { Destroy(&list_); }
    void Fill(int n, const std::string& prefix = "v") {
        for (int k = 0; k < n; ++k)
            zbl::AppendObject(&list_, Filled(prefix + std::to_string(k), k));
    }
    Liste<ZblObject*> list_;
};

TEST_F(ObjectDirectory, AnswersAsAWalkAfterEveryKindOfChange) {
    Fill(100);
    ExpectAgrees(list_);
    // A duplicate name later in the list: the first one is found.
    zbl::AppendObject(&list_, Filled("v7", 99));
    ExpectAgrees(list_);
    // Appends through the list itself and through its nodes directly.
    list_.fuegeEin(Filled("w1", 1), list_.count);
    auto** link = &list_.head;
    while (*link != nullptr) link = &(*link)->next;
    *link = new Liste<ZblObject*>::Node{Filled("w2", 2), nullptr};
    ++list_.count;
    ExpectAgrees(list_);
    // Removal and insertion shift the positions of what follows.
    ZblObject* gone = list_[3];
    list_.loesche(3);
    delete gone;
    ExpectAgrees(list_);
    list_.fuegeEin(Filled("front", 0), 0);
    list_.fuegeEin(Filled("v50", 0), 10);  // a second v50, before the first
    ExpectAgrees(list_);
    zbllong pos = -1;
    ASSERT_NE(zbl::FindObjectByName(&list_, "v50", pos), nullptr);
    EXPECT_EQ(pos, 10);
}

TEST_F(ObjectDirectory, ANewListInTheSameStorageIsNotAnsweredFromTheOldOne) {
    Fill(40, "a");
    ExpectAgrees(list_);
    // Emptied and refilled without forgetting: other names at the positions.
    while (list_.count > 0) {
        ZblObject* o = list_.head->value;
        list_.loesche(0);
        delete o;
    }
    Fill(40, "b");
    zbllong pos = 0;
    EXPECT_EQ(zbl::FindObjectByName(&list_, "a3", pos), nullptr);
    ExpectAgrees(list_);
    // A list destroyed and another built where it was.
    alignas(Liste<ZblObject*>) unsigned char storage[sizeof(Liste<ZblObject*>)];
    auto* first = new (storage) Liste<ZblObject*>();
    for (int k = 0; k < 40; ++k)
        zbl::AppendObject(first, Filled(std::string("c").append(std::to_string(k)), k));
    ExpectAgrees(*first);
    Destroy(first);
    first->~Liste();
    auto* second = new (storage) Liste<ZblObject*>();
    for (int k = 0; k < 40; ++k)
        second->fuegeEin(Filled(std::string("d").append(std::to_string(k)), k), k);
    EXPECT_EQ(zbl::FindObjectByName(second, "c5", pos), nullptr);
    ExpectAgrees(*second);
    Destroy(second);
    second->~Liste();
}

TEST_F(ObjectDirectory, TidyUpFindsEveryEmptyObject) {
    Fill(50);
    zbl::TidyUp(&list_);
    ASSERT_EQ(list_.count, 50);
    // An object of the list loses its components.
    list_[20]->DeleteComponent(0);
    ASSERT_EQ(list_[20]->empty, 1);
    EXPECT_EQ(ZblObject::EmptiedObjects(), 1);
    zbl::TidyUp(&list_);
    EXPECT_EQ(list_.count, 49);
    EXPECT_EQ(ZblObject::EmptiedObjects(), 0);
    zbllong pos = 0;
    EXPECT_EQ(zbl::FindObjectByName(&list_, "v20", pos), nullptr);
    // An object made empty and appended.
    zbl::AppendObject(&list_, new ZblObject("blank"));
    zbl::AppendObject(&list_, Filled("kept", 1));
    zbl::TidyUp(&list_);
    EXPECT_EQ(list_.count, 50);
    EXPECT_EQ(zbl::FindObjectByName(&list_, "blank", pos), nullptr);
    EXPECT_NE(zbl::FindObjectByName(&list_, "kept", pos), nullptr);
    EXPECT_EQ(pos, 49);
    // An object emptied elsewhere and then appended.
    ZblObject* moved = Filled("moved", 1);
    moved->DeleteComponent(0);
    zbl::AppendObject(&list_, moved);
    zbl::TidyUp(&list_);
    EXPECT_EQ(list_.count, 50);
    // An emptied object that got components again stays.
    list_[0]->DeleteComponent(0);
    ZblObject* refill = Filled("tmp", 2);
    list_[0]->TransferComponents(refill);
    delete refill;
    EXPECT_EQ(ZblObject::EmptiedObjects(), 0);
    zbl::TidyUp(&list_);
    EXPECT_EQ(list_.count, 50);
    ExpectAgrees(list_);
}

TEST_F(ObjectDirectory, ShortListsAreWalked) {
    Fill(3);
    ExpectAgrees(list_);
    zbl::TidyUp(&list_);
    EXPECT_EQ(list_.count, 3);
}

}  // namespace
