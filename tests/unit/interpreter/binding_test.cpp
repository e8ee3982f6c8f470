// Name binding: the passes that decide what each name of a scanned token list
// is (command, procedure, constant, variable, call candidate), literals of
// procedure bodies, dotted chains, and the lookups by name and id
// (commands, procedures with their library loading, objects in lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "binding.h"
#include "filesearch.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "scanner.h"
#include "tokenlist.h"
#include "tokens.h"
#include "variable.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;

ZblObject* Filled(const char* name, double v) {
    auto* a = new Real(1);
    (*a)[0] = v;
    return new ZblObject(a, name);
}

void DestroyAll(Liste<ZblObject*>& list) {
    while (list.count > 0) {
        ZblObject* o = list.head->value;
        list.loesche(0);
        o->DelWriteProtection();
        delete o;
    }
}

void Append(Liste<ZblObject*>& list, ZblObject* o) {
    list.fuegeEin(o, list.count);
}

// Gives each test its own object frame and constants, and removes the
// commands and procedures it registers.
class BindingTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        CreateObjectLists();
        savedObjs_ = objList;
        savedConsts_ = constList;
        objList = &frame_;
        constList = &consts_;
        ZblObject* pi = Filled("pi", 3.141592653589793);
        pi->SetWriteProtection();
        Append(consts_, pi);
        savedHook_ = loadMacroHook;
    }

    void TearDown() override {
        ErrorRecordTest::TearDown();
        for (auto& list : lists_) DeleteElements(list.get());
        lists_.clear();
        objList = savedObjs_;
        constList = savedConsts_;
        DestroyAll(frame_);
        DestroyAll(consts_);
        RemoveOwn(funList, functions_);
        RemoveOwn(macList, macros_);
        macList.lastlength = 0;
        loadMacroHook = savedHook_;
    }

    // The tokens of text; the fixture frees the records that binding puts in.
    GlobalList& Scan(const std::string& text) {
        ScanFromText(text);
        lists_.push_back(std::make_unique<GlobalList>());
        BuildTokenList(lists_.back().get(), tok::kEnd);
        ScanFromText({});
        return *lists_.back();
    }

    Function* AddFunction(const char* name) {
        auto* f = new Function(name, nullptr, ArgPassing::kByValue);
        functions_.push_back(f);
        funList.haengeAn(f);
        qsortlist(funList, 0, funList.count - 1);
        return f;
    }

    Macro* AddMacro(const char* name) {
        auto* m = new Macro(name, "", Liste<const char*>(), Liste<const char*>(), nullptr);
        macros_.push_back(m);
        macList.haengeAn(m);
        return m;
    }

    // Index of the k-th token (0-based) of that type.
    static zbllong Find(const GlobalList& list, int type, int k = 0) {
        for (zbllong i = 0; i < list.size(); ++i) {
            if (list[i].type == type && k-- == 0) return i;
        }
        ADD_FAILURE() << "no token " << type;
        return 0;
    }

    Liste<ZblObject*> frame_;
    Liste<ZblObject*> consts_;

  private:
    template <class V, class T>
    static void RemoveOwn(V& table, std::vector<T*>& own) {
        zbllong kept = 0;
        for (zbllong i = 0; i < table.count; ++i) {
            if (std::find(own.begin(), own.end(), table.data[i]) == own.end())
                table.data[kept++] = table.data[i];
        }
        table.count = kept;
        for (T* r : own) delete r;
        own.clear();
    }

    std::vector<std::unique_ptr<GlobalList>> lists_;
    std::vector<Function*> functions_;
    std::vector<Macro*> macros_;
    Liste<ZblObject*>* savedObjs_ = nullptr;
    Liste<ZblObject*>* savedConsts_ = nullptr;
    LoadMacroFn savedHook_ = nullptr;
};

// ---- Calls ----

TEST_F(BindingTest, NameBeforeParenBindsToCommandBeforeProcedure) {
    Function* sum = AddFunction("sum");
    AddMacro("sum");
    Macro* f = AddMacro("f");
    GlobalList& l = Scan("x = sum(f(y)) + g(1) + f\n");
    ScanFunsAndMacs(&l);

    // x = sum ( f ( y ) ) + g ( 1 ) + f
    ASSERT_EQ(l[2].type, tok::kFunction);
    EXPECT_EQ(l[2].value.function, sum);
    ASSERT_EQ(l[4].type, tok::kMacro);
    EXPECT_EQ(l[4].value.macro, f);
    EXPECT_EQ(l[0].type, tok::kNewString);   // not followed by "("
    EXPECT_EQ(l[10].type, tok::kNewString);  // g: nothing of that name
    EXPECT_STREQ(l[10].value.text, "g");
    EXPECT_EQ(l[15].type, tok::kNewString);  // f without "("
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(BindingTest, CallCandidateBindsOnceItsProcedureExists) {
    GlobalList& l = Scan("later(1)\n");
    l[0].type = tok::kMfCand;
    ScanFunsAndMacs(&l);
    EXPECT_EQ(l[0].type, tok::kMfCand);
    Macro* later = AddMacro("later");
    ScanFunsAndMacs(&l);
    ASSERT_EQ(l[0].type, tok::kMacro);
    EXPECT_EQ(l[0].value.macro, later);
}

// ---- Units ----

TEST_F(BindingTest, UnitNamesBindToConstantsVariablesAndCallCandidates) {
    Append(frame_, Filled("x", 1));
    Append(frame_, Filled("y", 2));
    Append(frame_, Filled("x", 3));  // a later object of the same name
    GlobalList& l = Scan("z = x + pi + y(1) + w(2) + pi(3)\n");

    testing::internal::CaptureStderr();
    const int result = ScanVariables(objList, &l);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, 0);
    // One line for y, the variable; none for w, no variable, or pi.
    EXPECT_EQ(err, "Error:  VAR followd by (: y\n");
    // z = x + pi + y ( 1 ) + w ( 2 ) + pi ( 3 )
    EXPECT_EQ(l[0].type, tok::kNewString);
    ASSERT_EQ(l[2].type, tok::kVariable);
    EXPECT_EQ(l[2].value.variable->index, 0);  // the first object of the name
    EXPECT_STREQ(l[2].value.variable->name, "x");
    ASSERT_EQ(l[4].type, tok::kConstVar);
    EXPECT_EQ(l[4].value.object, consts_.head->value);
    ASSERT_EQ(l[6].type, tok::kMfCand);  // a variable before "(": its name
    EXPECT_STREQ(l[6].value.text, "y");
    ASSERT_EQ(l[11].type, tok::kMfCand);
    EXPECT_STREQ(l[11].value.text, "w");
    EXPECT_EQ(l[16].type, tok::kConstVar);  // a constant stays a constant

    GlobalList& plain = Scan("a = x + b\n");
    EXPECT_EQ(ScanVariables(objList, &plain), 1);
}

TEST_F(BindingTest, UnitScanLeavesDefinitionsAndRefreshesBoundVariables) {
    Append(frame_, Filled("x", 1));
    GlobalList& l = Scan("x\nproc()=f()\nx = 1\nendp\nx\n");
    ScanVariables(objList, &l);
    const zbllong first = Find(l, tok::kVariable, 0);
    const zbllong inside = Find(l, tok::kNewString, 1);  // f is the first name left
    const zbllong last = Find(l, tok::kVariable, 1);
    EXPECT_EQ(first, 0);
    EXPECT_STREQ(l[inside].value.text, "x");
    EXPECT_GT(last, Find(l, tok::kEndp));

    // A variable bound before forgets its cached object and is not bound again.
    Variable* v = l[first].value.variable;
    ASSERT_EQ(v->GetZblObject(), frame_.head->value);
    EXPECT_EQ(ScanVariables(objList, &l), 1);
    EXPECT_EQ(l[first].value.variable, v);
    EXPECT_EQ(v->useObj, nullptr);
}

// ---- Procedure bodies ----

TEST_F(BindingTest, BodyNamesBecomeLocalsWithOnePositionEach) {
    Liste<ZblObject*> locals;  // the parameters a, b
    Append(locals, new ZblObject("a"));
    Append(locals, new ZblObject("b"));
    GlobalList& l = Scan("c = a + c * pi + g(b) + d\n");
    ScanMacroVariables(&locals, &l);

    // c = a + c * pi + g ( b ) + d
    struct Expect {
        zbllong token;
        const char* name;
        zbllong index;
    };
    for (const Expect& e : {Expect{0, "c", 2}, Expect{2, "a", 0}, Expect{4, "c", 2},
                            Expect{10, "b", 1}, Expect{13, "d", 3}}) {
        ASSERT_EQ(l[e.token].type, tok::kVariable) << e.token;
        EXPECT_STREQ(l[e.token].value.variable->name, e.name);
        EXPECT_EQ(l[e.token].value.variable->index, e.index);
    }
    EXPECT_EQ(l[6].type, tok::kConstVar);
    ASSERT_EQ(l[8].type, tok::kMfCand);
    EXPECT_STREQ(l[8].value.text, "g");
    ASSERT_EQ(locals.count, 4);
    EXPECT_STREQ(locals[2]->name, "c");
    EXPECT_STREQ(locals[3]->name, "d");
    EXPECT_EQ(locals[3]->empty, 1);
    DestroyAll(locals);
}

// A parameter or a local named before it, followed by "(": the line that
// names the variable, as outside a procedure; none for another name.
TEST_F(BindingTest, BodyVariablesFollowedByAParenthesisAreNamed) {
    const struct {
        const char* body;
        const char* err;
    } cases[] = {
        {"y = a(2)\n", "Error:  VAR followd by (: a\n"},
        {"v = a\ny = v(2, 1) + q(1)\n", "Error:  VAR followd by (: v\n"},
        {"y = q(2) + w(1)\nw = 1\n", ""},  // w is named after its call
    };
    for (const auto& c : cases) {
        Liste<ZblObject*> locals;  // the parameter a
        Append(locals, new ZblObject("a"));
        GlobalList& l = Scan(c.body);
        std::vector<std::string> called;
        testing::internal::CaptureStderr();
        ScanMacroVariables(&locals, &l, &called);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err) << c.body;
        EXPECT_EQ(called.size(), *c.err == '\0' ? 0u : 1u) << c.body;
        DestroyAll(locals);
    }
}

TEST_F(BindingTest, BodyLiteralsBecomeProtectedConstantObjects) {
    GlobalList& l = Scan("x = 2.5 + 1e3\n");
    ScanConstants(&l);
    const double expected[] = {2.5, 1000.0};
    for (int k = 0; k < 2; ++k) {
        const TokenElement& t = l[2 + 2 * k];
        ASSERT_EQ(t.type, tok::kVariable);
        const Variable* v = t.value.variable;
        EXPECT_EQ(v->index, -1);
        ASSERT_NE(v->useObj, nullptr);
        EXPECT_EQ(v->useObj->writeprot, 1);
        EXPECT_EQ(v->useObj->type, kObjReal);
        ASSERT_NE(v->useObj->defaultDouble, nullptr);
        EXPECT_EQ(v->useObj->defaultDouble->size(), 1);
        EXPECT_EQ((*v->useObj->defaultDouble)[0], expected[k]);
    }
    // A direct binding keeps its object; a binding by position forgets it.
    Append(frame_, Filled("y", 1));
    GlobalList& u = Scan("y\n");
    ScanVariables(objList, &u);
    u[0].value.variable->GetZblObject();
    SetVariables2Null(&l);
    SetVariables2Null(&u);
    EXPECT_NE(l[2].value.variable->useObj, nullptr);
    EXPECT_EQ(u[0].value.variable->useObj, nullptr);
}

// ---- Dotted chains ----

class BindingChainTest : public BindingTest {
  protected:
    // x { a { b = 7 }, n = numeric }, and an unrelated object named a.
    void SetUp() override {
        BindingTest::SetUp();
        b_ = Filled("b", 7);
        a_ = new ZblObject("a");
        a_->InsertComponent(0, new Component(b_));
        x_ = new ZblObject("x");
        x_->InsertComponent(0, new Component(a_));
        x_->InsertComponent(1, new Component(new Real(1), "n"));
        Append(frame_, x_);
        Append(frame_, Filled("a", 0));
    }

    GlobalList& Bound(const char* text) {
        GlobalList& l = Scan(text);
        ScanVariables(objList, &l);
        return l;
    }

    ZblObject* x_ = nullptr;
    ZblObject* a_ = nullptr;
    ZblObject* b_ = nullptr;
};

TEST_F(BindingChainTest, ChainReachesNestedObjects) {
    // "a" is bound as a variable of its own: its name still names the part.
    GlobalList& l = Bound("x.a.b + 1\n");
    ASSERT_EQ(l[2].type, tok::kVariable);
    zbllong pos = 0;
    Variable* v = EvalVariable(l.tokens, pos);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, l[0].value.variable);
    EXPECT_EQ(v->useObj, b_);
    EXPECT_EQ(pos, 5);  // on "+"
    EXPECT_EQ(b_->motherid, x_->id);
    EXPECT_EQ(b_->writeprot, 1);
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(BindingChainTest, ChainStopsBeforeAnArrayComponent) {
    GlobalList& l = Bound("x.n\n");
    zbllong pos = 0;
    Variable* v = EvalVariable(l.tokens, pos);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->useObj, x_);
    EXPECT_EQ(pos, 2);  // left on the component's name
    EXPECT_EQ(x_->motherid, 0);

    GlobalList& single = Bound("x + 1\n");
    pos = 0;
    EXPECT_EQ(EvalVariable(single.tokens, pos), single[0].value.variable);
    EXPECT_EQ(pos, 1);
}

TEST_F(BindingChainTest, BrokenChainsRecordErrors) {
    struct Case {
        const char* text;
        zbllong start;
        zbllong code;
        const char* ending;
    };
    const Case cases[] = {
        {"x.q\n", 0, 2006, "EvalVariable: Component doesn't exist\nx"},
        {"x.a.q\n", 0, 2006, "EvalVariable: Component doesn't exist\na"},
        {"x.(1)\n", 0, 2006, "EvalVariable: DOT without NEWSTRING\nx"},
        {"1 + x\n", 0, 2011, "EvalVariable: Tokenlist doesn't start with VARIABLE"},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        GlobalList& l = Bound(c.text);
        zbllong pos = c.start;
        EXPECT_EQ(EvalVariable(l.tokens, pos), nullptr) << c.text;
        EXPECT_EQ(globalError.code, c.code) << c.text;
        ASSERT_NE(globalError.text, nullptr);
        const std::string text = globalError.text;
        const std::string ending = c.ending;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), ending.size())), ending)
            << c.text;
    }
}

// ---- Lookups ----

TEST_F(BindingTest, CommandLookupFindsEveryRegisteredName) {
    std::vector<std::string> names = {"##", "log", "log10", "log1p", "Sum", "sum", "zeta"};
    for (int i = 0; i < 150; ++i) names.push_back("cmd" + std::to_string(i * 7919 % 1000));
    // Registered out of order, then sorted as the table's builder does.
    std::vector<Function*> records;
    for (const std::string& n : names) records.push_back(AddFunction(n.c_str()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        Function* f = GetFunction(names[i].c_str());
        ASSERT_NE(f, nullptr) << names[i];
        EXPECT_STREQ(f->name, names[i].c_str());
    }
    for (const char* miss : {"", "lo", "log2", "SUM", "cmd", "zzzz", "#"})
        EXPECT_EQ(GetFunction(miss), nullptr) << miss;
    EXPECT_EQ(GetFunction(nullptr), nullptr);
}

TEST_F(BindingTest, ProcedureLookupFindsAppendedRecordsAndListsInNameOrder) {
    Macro* m = AddMacro("m");
    Macro* c = AddMacro("c");
    Macro* x = AddMacro("x");
    EXPECT_EQ(GetMacro(&macList, "c"), c);  // several appended since the last lookup
    Macro* a = AddMacro("a");
    EXPECT_EQ(GetMacro(&macList, "a"), a);  // one appended
    EXPECT_EQ(GetMacro(&macList, "m"), m);
    EXPECT_EQ(GetMacro(&macList, "x"), x);
    EXPECT_EQ(GetMacro(&macList, "b"), nullptr);
    EXPECT_EQ(macList.lastlength, macList.count);
    // A listing sorts the table; lookups still find every record.
    macList.SortIfChanged();
    for (zbllong i = 1; i < macList.count; ++i)
        EXPECT_LE(std::strcmp(macList.data[i - 1]->name, macList.data[i]->name), 0);
    Macro* b = AddMacro("b");
    EXPECT_EQ(GetMacro(&macList, "b"), b);
    EXPECT_EQ(GetMacro(&macList, "m"), m);
}

// A file of n procedures looks each new name up once before defining it (the
// call in its header is bound). That lookup must take each record in once:
// a sorted insertion per definition moved half the table, n^2 / 4 in all
// (2.6 s for 80,000 procedures, 165 s for 160,000).
TEST_F(BindingTest, DefiningAndLookingUpProceduresIsLinearInTheirNumber) {
    for (const int n : {1, 100, 20000}) {
        SortedByName<Macro> table;
        std::vector<std::unique_ptr<Macro>> own;
        for (int i = 0; i < n; ++i) {
            // Names in an order unlike their sort order: p0, p1, ..., p10, p11, ...
            const std::string name = "p" + std::to_string(i);
            EXPECT_EQ(table.Find(name.c_str()), nullptr);
            own.push_back(std::make_unique<Macro>(name.c_str(), "", Liste<const char*>(),
                                                  Liste<const char*>(), nullptr));
            table.Append(own.back().get());
            ASSERT_EQ(table.Find(name.c_str()), own.back().get());
        }
        // Each record is taken into the index once, and no insert moves
        // more than a few entries (a rehash of the whole index moved 10^6 at
        // once, 0.1-0.3 s without a question).
        EXPECT_EQ(table.indexWork, static_cast<std::uint64_t>(n)) << n;
        EXPECT_LE(table.longestStep, 3u) << n;
        table.count = 0;  // the records are own's
    }
}

// The index never rehashes all at once: when it is full (64 entries, then
// 128, 256, ...) it becomes an older part whose entries move into a new
// index of twice the room a few per insert, and until all have moved a
// lookup must search both parts. So every name is looked up again after
// every step of a growth past 1024 entries, taken one record at a time and
// in batches that cross a threshold within one step: the first and the last
// defined, those still waiting to move, case variants (other names), and
// records that repeat an earlier name (the first appended answers); then
// misses, and the same after a rebuild (records removed).
TEST_F(BindingTest, EveryProcedureIsFoundWhileTheIndexGrows) {
    constexpr int n = 1100;
    std::vector<std::unique_ptr<Macro>> own;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        if (i % 7 == 3) {
            names.push_back("Q" + std::to_string(i / 7));  // beside q<i / 7>
        } else if (i % 11 == 5) {
            names.push_back(names[i / 3]);  // an earlier name again
        } else {
            names.push_back("q" + std::to_string(i));
        }
        own.push_back(std::make_unique<Macro>(names.back().c_str(), "", Liste<const char*>(),
                                              Liste<const char*>(), nullptr));
    }
    for (const int batch : {1, 37, 300}) {
        SCOPED_TRACE("batches of " + std::to_string(batch));
        SortedByName<Macro> table;
        std::map<std::string, Macro*> first;  // each name's first record
        // Every name defined so far finds its first record; true when all do.
        const auto allFound = [&](int defined) {
            for (const auto& [name, record] : first) {
                Macro* found = table.Find(name.c_str());
                EXPECT_EQ(found, record) << name << " among " << defined;
                if (found != record) return false;
            }
            return true;
        };
        for (int i = 0; i < n;) {
            for (const int end = std::min(n, i + batch); i < end; ++i) {
                table.Append(own[i].get());
                first.emplace(names[i], own[i].get());
            }
            if (!allFound(i)) break;
        }
        for (const char* miss : {"q3", "Q0x", "q1100", "", "Q", "q", "q01"})
            EXPECT_EQ(table.Find(miss), nullptr) << miss;
        EXPECT_EQ(table.Find("q0"), own[0].get());
        EXPECT_EQ(table.Find("q1099"), own[n - 1].get());
        table.lastlength = 0;
        allFound(n);
        table.count = 0;  // the records are own's
    }
}

class BindingLibraryTest;

// What the loader hook saw, and the procedure it defines.
struct LoadLog {
    std::vector<std::string> paths;
    const char* defines = nullptr;
    BindingLibraryTest* test = nullptr;
};
LoadLog* loadLog = nullptr;

class BindingLibraryTest : public BindingTest {
  protected:
    void SetUp() override {
        BindingTest::SetUp();
        loadLog = &log_;
        log_.test = this;
        loadMacroHook = [](const char* path, int force) {
            EXPECT_EQ(force, 1);
            loadLog->paths.emplace_back(path);
            if (loadLog->defines != nullptr) loadLog->test->Define(loadLog->defines);
            return 1;
        };
    }
    void TearDown() override {
        loadLog = nullptr;
        BindingTest::TearDown();
    }

  public:
    void Define(const char* name) { AddMacro(name); }

  protected:
    LoadLog log_;
};

TEST_F(BindingLibraryTest, LibraryProcedureIsLoadedOnceOnFirstUse) {
    z4ml.insert("libproc", "/lib/stats/");
    log_.defines = "libproc";
    Macro* found = GetMacro(&macList, "libproc");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "libproc");
    ASSERT_EQ(log_.paths.size(), 1u);
    EXPECT_EQ(log_.paths[0], "/lib/stats/libproc");
    EXPECT_EQ(GetMacro(&macList, "libproc"), found);
    EXPECT_EQ(log_.paths.size(), 1u);

    // A file that does not define the name: one load, then plain misses.
    z4ml.insert("missing", "/lib/stats");
    log_.defines = nullptr;
    EXPECT_EQ(GetMacro(&macList, "missing"), nullptr);
    EXPECT_EQ(GetMacro(&macList, "missing"), nullptr);
    ASSERT_EQ(log_.paths.size(), 2u);
    EXPECT_EQ(log_.paths[1], "/lib/stats/missing");
}

TEST_F(BindingLibraryTest, OnlyPlainNamesAreLoadedFromTheIndex) {
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {{"a", true},     {"Ab12", true},   {"z9", true},       {"", false},
                          {"1a", false},   {"_a", false},    {"a_b", false},     {"a.b", false},
                          {"..", false},   {"../up", false}, {"a/b", false},     {"a\\b", false},
                          {"/abs", false}, {"a b", false},   {"\xc3\xa9", false}};
    for (const Case& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
    EXPECT_FALSE(IsPlainName(nullptr));

    for (const char* evil : {"../../etc/passwd", "sub/proc", "..", "a\\..\\b"}) {
        z4ml.insert(evil, "/lib/stats");
        EXPECT_EQ(GetMacro(&macList, evil), nullptr) << evil;
        // The index was not even asked: the entry is still there.
        EXPECT_TRUE(z4ml.getdir(evil).has_value()) << evil;
    }
    EXPECT_TRUE(log_.paths.empty());
}

TEST_F(BindingTest, ObjectListLookups) {
    Liste<ZblObject*> list;
    ZblObject* unnamed = Filled(nullptr, 0);
    ZblObject* x1 = Filled("x", 1);
    ZblObject* y = new ZblObject("y");
    ZblObject* x2 = Filled("x", 2);
    ZblObject* inner = Filled("inner", 3);
    y->InsertComponent(0, new Component(inner));
    for (ZblObject* o : {unnamed, x1, y, x2}) Append(list, o);

    zbllong pos = 99;
    EXPECT_EQ(GetZblObject(&list, "_tmp"), unnamed);
    EXPECT_EQ(GetZblObject(&list, "x", pos), x1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(GetZblObject(&list, "nothing", pos), nullptr);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(GetZblObject(&list, y->id, pos), y);
    EXPECT_EQ(pos, 2);
    pos = 99;
    EXPECT_EQ(GetZblObject(&list, inner->id, pos), nullptr);  // not in the list itself
    EXPECT_EQ(pos, 99);
    EXPECT_EQ(GetZblObject(&list, x2->id), x2);

    EXPECT_EQ(GetContainerZblObject(&list, inner->id), y);
    EXPECT_EQ(GetContainerZblObject(&list, x2->id), x2);
    EXPECT_EQ(GetContainerZblObject(&list, ZblObjectId + 100), nullptr);

    Liste<ZblObject*> copy;
    CopyZblObjectList(&copy, &list);
    ASSERT_EQ(copy.count, 4);
    const char* names[] = {"_tmp", "x", "y", "x"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(copy[i]->Name(), names[i]);
        EXPECT_EQ(copy[i]->empty, 1);
        EXPECT_NE(copy[i]->id, list[i]->id);
    }
    DestroyAll(copy);

    // Removing an entry leaves the object to its owner.
    EXPECT_EQ(DeleteZblObject(&list, "x"), 1);
    EXPECT_EQ(GetZblObject(&list, "x"), x2);
    EXPECT_EQ(DeleteZblObject(&list, "x"), 1);
    EXPECT_EQ(DeleteZblObject(&list, "x"), 0);
    EXPECT_EQ(list.count, 2);
    delete x1;
    delete x2;
    DestroyAll(list);
}

}  // namespace
}  // namespace zbl
