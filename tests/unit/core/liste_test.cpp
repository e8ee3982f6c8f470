#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../common/invariant_checks.h"
#include "liste.h"
#include "zblhooks.h"

using namespace zbl;

namespace {

// Builds a list of ints 0, 10, 20, ... by appending.
Liste<int> Numbers(int n) {
    Liste<int> l;
    for (int k = 0; k < n; ++k) EXPECT_EQ(l.fuegeEin(10 * k, l.count), 1);
    return l;
}

std::vector<int> Contents(const Liste<int>& l) {
    std::vector<int> out;
    for (auto* node = l.head; node != nullptr; node = node->next) out.push_back(node->value);
    return out;
}

// Runs f and returns what it wrote to standard error.
template <class F>
std::string StderrOf(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Liste, InsertPositions) {
    Liste<int> l;
    EXPECT_EQ(l.fuegeEin(1, 1), 0);
    EXPECT_EQ(l.fuegeEin(1, -1), 0);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.head, nullptr);

    EXPECT_EQ(l.fuegeEin('a', 0), 1);
    EXPECT_EQ(l.fuegeEin('b', 1), 1);
    EXPECT_EQ(l.fuegeEin('c', 1), 1);
    EXPECT_EQ(l.fuegeEin('x', 4), 0);
    EXPECT_EQ(l.fuegeEin('x', -1), 0);
    EXPECT_EQ(Contents(l), (std::vector<int>{'a', 'c', 'b'}));
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.fuegeEin('z', 0), 1);
    EXPECT_EQ(l.fuegeEin('e', 4), 1);
    EXPECT_EQ(Contents(l), (std::vector<int>{'z', 'a', 'c', 'b', 'e'}));
}

TEST(Liste, CursorFollowsAccesses) {
    Liste<int> l = Numbers(6);
    EXPECT_EQ(l[3], 30);
    EXPECT_EQ(l.cursorIndex, 3);
    EXPECT_EQ(l.cursor->value, 30);
    // Backward access restarts from the head and stops at the index.
    EXPECT_EQ(l[1], 10);
    EXPECT_EQ(l.cursorIndex, 1);
    EXPECT_EQ(l[5], 50);
    EXPECT_EQ(l.cursorIndex, 5);
    EXPECT_EQ(l.cursor->next, nullptr);
    // The reference reaches the node itself.
    l[2] = 99;
    EXPECT_EQ(Contents(l), (std::vector<int>{0, 10, 99, 30, 40, 50}));
    // An insertion resets the cursor to the head.
    l.fuegeEin(7, 6);
    EXPECT_EQ(l.cursor, l.head);
    EXPECT_EQ(l.cursorIndex, 0);
    EXPECT_EQ(l[6], 7);

    // The const access walks from the head and leaves the cursor alone.
    const Liste<int>& c = l;
    l[4];
    EXPECT_EQ(c[1], 10);
    EXPECT_EQ(c[6], 7);
    EXPECT_EQ(l.cursorIndex, 4);
}

TEST(Liste, BadIndexPrintsAndNeverLeavesTheList) {
    Liste<int> l = Numbers(3);
    l[2];
    // A negative index is reported and yields the first element.
    int v = 0;
    EXPECT_EQ(StderrOf([&] { v = l[-1]; }), "Liste [] :   Falscher Index");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(l.cursorIndex, 0);
    l[0] = 5;
    EXPECT_EQ(StderrOf([&] { v = l[-7]; }), "Liste [] :   Falscher Index");
    EXPECT_EQ(v, 5);

    // Past the end there is no element: a zero scratch value, whatever was
    // written through an earlier one, and the list is not touched.
    for (int i : {3, 4, 1000}) {
        int* got = nullptr;
        EXPECT_EQ(StderrOf([&] { got = &l[i]; }), "Liste [] :   Falscher Index");
        EXPECT_EQ(*got, 0);
        *got = 1234;
    }
    EXPECT_EQ(Contents(l), (std::vector<int>{5, 10, 20}));

    const Liste<int>& c = l;
    EXPECT_EQ(StderrOf([&] { v = c[-1]; }), "Liste[] :   Falscher Index");
    EXPECT_EQ(v, 5);
    EXPECT_EQ(StderrOf([&] { v = c[3]; }), "Liste[] :   Falscher Index");
    EXPECT_EQ(v, 0);

    // An empty list has no element at any index.
    Liste<const char*> empty;
    const char* p = "x";
    EXPECT_EQ(StderrOf([&] { p = empty[0]; }), "Liste [] :   Falscher Index");
    EXPECT_EQ(p, nullptr);
    p = "x";
    EXPECT_EQ(StderrOf([&] { p = empty[-1]; }), "Liste [] :   Falscher Index");
    EXPECT_EQ(p, nullptr);
    const Liste<const char*>& ce = empty;
    p = "x";
    EXPECT_EQ(StderrOf([&] { p = ce[0]; }), "Liste[] :   Falscher Index");
    EXPECT_EQ(p, nullptr);
}

TEST(Liste, CopyAndAssignment) {
    Liste<int> src = Numbers(5);
    src[2];
    Liste<int> copy(src);
    EXPECT_EQ(Contents(copy), Contents(src));
    EXPECT_EQ(copy.count, 5);
    // The copy's cursor stands at the same index, on its own node.
    EXPECT_EQ(copy.cursorIndex, 2);
    ASSERT_NE(copy.cursor, nullptr);
    EXPECT_NE(copy.cursor, src.cursor);
    EXPECT_EQ(copy.cursor, copy.head->next->next);
    copy[1] = -1;
    EXPECT_EQ(src[1], 10);

    // Assignment over a non-empty list replaces its nodes (the sanitizer
    // build checks that none is lost).
    Liste<int> target = Numbers(2);
    target = src;
    EXPECT_EQ(Contents(target), Contents(src));
    EXPECT_EQ(target.cursorIndex, src.cursorIndex);

    Liste<int>& alias = target;
    target = alias;
    EXPECT_EQ(Contents(target), Contents(src));

    // Assigning an empty list empties the target.
    Liste<int> empty;
    target = empty;
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(target.head, nullptr);
    EXPECT_EQ(target.cursor, nullptr);
    EXPECT_EQ(target.fuegeEin(3, 0), 1);
    EXPECT_EQ(target[0], 3);
}

TEST(Liste, DeleteAndRemove) {
    Liste<int> l = Numbers(5);
    EXPECT_EQ(l.loesche(-1), 0);
    EXPECT_EQ(l.loesche(5), 0);
    EXPECT_EQ(l.count, 5);
    l[3];
    EXPECT_EQ(l.loesche(2), 1);
    EXPECT_EQ(Contents(l), (std::vector<int>{0, 10, 30, 40}));
    EXPECT_EQ(l.cursor, l.head);
    EXPECT_EQ(l.cursorIndex, 0);
    EXPECT_EQ(l.loesche(0), 1);
    EXPECT_EQ(l.loesche(2), 1);
    EXPECT_EQ(Contents(l), (std::vector<int>{10, 30}));
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l[1], 30);

    // Pointer elements are not freed by the list.
    int a = 1, b = 2;
    Liste<int*> p;
    p.fuegeEin(&a, 0);
    p.fuegeEin(&b, 1);
    p.remove();
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.head, nullptr);
    EXPECT_EQ(p.cursor, nullptr);
    EXPECT_EQ(p.cursorIndex, 0);
    EXPECT_EQ(a + b, 3);
    EXPECT_EQ(p.fuegeEin(&a, 0), 1);
    EXPECT_EQ(*p[0], 1);
}

TEST(Vector, GrowsInStepsAndKeepsValues) {
    Vector<zbllong> v;
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.capacity, 64);
    EXPECT_EQ(v.increment, 256);
    for (zbllong k = 0; k < 64; ++k) v.haengeAn(k * 3);
    EXPECT_EQ(v.capacity, 64);
    v.haengeAn(64 * 3);
    EXPECT_EQ(v.capacity, 320);
    for (zbllong k = 65; k < 320; ++k) v.haengeAn(k * 3);
    EXPECT_EQ(v.capacity, 320);
    v.haengeAn(320 * 3);
    EXPECT_EQ(v.capacity, 576);
    EXPECT_EQ(v.count, 321);
    for (zbllong k = 0; k < v.count; ++k) ASSERT_EQ(v[k], k * 3) << k;
}

TEST(Vector, Assignment) {
    struct Token {
        zbllong value, number, line, extra;
    };
    Vector<Token> src;
    for (zbllong k = 0; k < 70; ++k) src.haengeAn(Token{k, k + 1, k + 2, k + 3});
    Vector<Token> dst;
    dst.haengeAn(Token{9, 9, 9, 9});
    dst = src;
    EXPECT_EQ(dst.count, 70);
    EXPECT_EQ(dst.capacity, 70);
    EXPECT_NE(dst.data, src.data);
    for (zbllong k = 0; k < 70; ++k) ASSERT_EQ(dst[k].extra, k + 3);
    // A block of the right size is reused.
    Token* block = dst.data;
    src[0].line = -5;
    dst = src;
    EXPECT_EQ(dst.data, block);
    EXPECT_EQ(dst[0].line, -5);
    dst = dst;
    EXPECT_EQ(dst.count, 70);

    // An empty source gives a zero-capacity vector that then grows by 256.
    Vector<Token> empty;
    dst = empty;
    EXPECT_EQ(dst.count, 0);
    EXPECT_EQ(dst.capacity, 0);
    dst.haengeAn(Token{1, 2, 3, 4});
    EXPECT_EQ(dst.capacity, 256);
    EXPECT_EQ(dst[0].line, 3);

    Vector<Token> copy(src);
    EXPECT_EQ(copy.count, 70);
    EXPECT_EQ(copy[69].value, 69);
}

TEST(Vector, TraceLines) {
    vmkdebug = 1;
    std::string out = StderrOf([] {
        Vector<int*> v;
        v.haengeAn(nullptr);
    });
    vmkdebug = 0;
    EXPECT_EQ(out.rfind("Tokl:\tconstruct\t", 0), 0u) << out;
    EXPECT_NE(out.find("\t0\nTokl:\tdestruct\t"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 3), "\t1\n") << out;
}

TEST(VectorDeathTest, BadIndexEndsTheProcess) {
    Vector<int> v;
    v.haengeAn(1);
    EXPECT_EXIT(v[1], testing::ExitedWithCode(1), "FatalError \\[\\] Vector");
    EXPECT_EXIT(v[-1], testing::ExitedWithCode(1), "FatalError \\[\\] Vector");
    Vector<int> empty;
    EXPECT_EXIT(empty[0], testing::ExitedWithCode(1), "FatalError \\[\\] Vector");
}

namespace {

// A record named through its member `name`, as the procedure record is.
struct NamedRec {
    const char* name;
};

// A record whose name is not its first member, as the file record; it
// names itself through SortName.
struct FileRec {
    zbllong time;
    char name[16];
};
const char* SortName(const FileRec& r) {
    return r.name;
}

std::vector<std::string> Names(const Vector<NamedRec*>& v) {
    std::vector<std::string> out;
    for (zbllong k = 0; k < v.count; ++k) out.push_back(v.data[k]->name);
    return out;
}

}  // namespace

TEST(Vector, BsortlistInsertsLastInPlace) {
    NamedRec a{"a"}, c{"c"}, b{"b"}, c2{"c"}, upperB{"B"};
    Vector<NamedRec*> v;
    v.haengeAn(&a);
    bsortlist(v);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"a"}));
    v.haengeAn(&c);
    bsortlist(v);
    v.haengeAn(&b);
    bsortlist(v);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"a", "b", "c"}));
    v.haengeAn(&c2);
    bsortlist(v);
    EXPECT_EQ(v[2], &c);
    EXPECT_EQ(v[3], &c2);
    v.haengeAn(&upperB);
    bsortlist(v);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"B", "a", "b", "c", "c"}));

    FileRec f1{1, "zeta"}, f2{2, "alpha"};
    Vector<FileRec*> files;
    files.haengeAn(&f1);
    files.haengeAn(&f2);
    bsortlist(files);
    EXPECT_EQ(files[0], &f2);
    EXPECT_EQ(files[1], &f1);
}

TEST(Vector, QsortlistSortsRanges) {
    std::mt19937 rng(12345);
    // Small alphabet so that many names are equal.
    std::vector<std::string> pool;
    for (int k = 0; k < 3000; ++k) {
        std::string s;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) s += "aBb_"[rng() % 4];
        pool.push_back(s);
    }
    std::vector<NamedRec> recs(pool.size());
    for (std::size_t k = 0; k < pool.size(); ++k) recs[k].name = pool[k].c_str();

    auto check = [&](std::vector<NamedRec*> order, zbllong low, zbllong high) {
        Vector<NamedRec*> v;
        for (NamedRec* r : order) v.haengeAn(r);
        qsortlist(v, low, high);
        std::vector<NamedRec*> expect = order;
        std::sort(expect.begin() + low, expect.begin() + high + 1,
                  [](NamedRec* x, NamedRec* y) { return std::strcmp(x->name, y->name) < 0; });
        for (zbllong k = 0; k < v.count; ++k) {
            if (k < low || k > high) {
                ASSERT_EQ(v[k], order[k]) << "outside the range, index " << k;
            } else {
                ASSERT_STREQ(v[k]->name, expect[k]->name) << k;
            }
        }
        // Same records, each once.
        std::vector<NamedRec*> got(v.data + low, v.data + high + 1);
        std::sort(got.begin(), got.end());
        std::sort(expect.begin() + low, expect.begin() + high + 1);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), expect.begin() + low));
    };

    std::vector<NamedRec*> order;
    for (NamedRec& r : recs) order.push_back(&r);
    check(order, 0, static_cast<zbllong>(order.size()) - 1);
    check(order, 100, 2000);
    check(order, 5, 5);
    check(order, 7, 8);
    // Presorted and reversed inputs.
    std::vector<NamedRec*> sorted = order;
    std::sort(sorted.begin(), sorted.end(),
              [](NamedRec* x, NamedRec* y) { return std::strcmp(x->name, y->name) < 0; });
    check(sorted, 0, static_cast<zbllong>(sorted.size()) - 1);
    std::reverse(sorted.begin(), sorted.end());
    check(sorted, 0, static_cast<zbllong>(sorted.size()) - 1);

    FileRec f[3] = {{0, "m"}, {0, "Z"}, {0, "a"}};
    Vector<FileRec*> files;
    for (FileRec& r : f) files.haengeAn(&r);
    qsortlist(files, 0, 2);
    EXPECT_STREQ(files[0]->name, "Z");
    EXPECT_STREQ(files[1]->name, "a");
    EXPECT_STREQ(files[2]->name, "m");
}

// A count above the number of nodes (a list edited by hand without its count) would hand out
// another element than the one asked for; the invariant check ends the process instead.
TEST(ListeDeathTest, CountBeyondItsNodesIsCaught) {
    ZBL_SKIP_WITHOUT_CHECKS();
    Liste<int> l = Numbers(2);
    l.count = 3;
    EXPECT_EXIT(l[2], testing::ExitedWithCode(1), "invariant broken: cursorIndex == i");
    const Liste<int>& c = l;
    EXPECT_EXIT(c[2], testing::ExitedWithCode(1), "invariant broken: k == i");
    l.count = 2;
}
