// Token vectors and the cursor: the builder's line counting, bracket and
// comment errors, definition lines, the body copy, the cursor's line, the
// error context of syntax errors and the trace listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "../numerics/stop_pace.h"
#include "scanner.h"
#include "tokenlist.h"
#include "tokens.h"
#include "xinterrupt.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {
namespace {

// Stand-ins for the records that binding puts into tokens; the token code
// reads them only through the accessors in boundRecords.
struct FakeRecord {
    const char* name;
    zbllong position;
};
template <class T>
T* AsRecord(FakeRecord* r) {
    return reinterpret_cast<T*>(r);
}
template <class T>
const FakeRecord* FromRecord(const T* r) {
    return reinterpret_cast<const FakeRecord*>(r);
}

class TokenListTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        savedAccess_ = boundRecords;
        boundRecords.variableName = [](const Variable* v) { return FromRecord(v)->name; };
        boundRecords.variablePosition = [](const Variable* v) { return FromRecord(v)->position; };
        boundRecords.functionName = [](const Function* f) { return FromRecord(f)->name; };
        boundRecords.macroName = [](const Macro* m) { return FromRecord(m)->name; };
        savedParse_ = parselist;
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        boundRecords = savedAccess_;
        parselist = savedParse_;
    }

    static void BuildFrom(const std::string& text, GlobalList& list) {
        ScanFromText(text);
        BuildTokenList(&list, tok::kEnd);
    }

    static std::vector<int> Types(const GlobalList& list) {
        std::vector<int> types;
        for (zbllong i = 0; i < list.size(); ++i) types.push_back(list[i].type);
        return types;
    }
    static std::vector<zbllong> Lines(const GlobalList& list) {
        std::vector<zbllong> lines;
        for (zbllong i = 0; i < list.size(); ++i) lines.push_back(list[i].line);
        return lines;
    }

    static TokenElement Token(int type, zbllong line = 1) {
        TokenElement t{};
        t.type = type;
        t.line = line;
        return t;
    }
    static TokenElement Number(double d) {
        TokenElement t = Token(tok::kConstant);
        t.value.number = d;
        return t;
    }
    static TokenElement Operator(int type, zbllong code) {
        TokenElement t = Token(type);
        t.value.code = code;
        return t;
    }
    static TokenElement Name(const char* name) {
        TokenElement t = Token(tok::kNewString);
        t.value.text = InternText(name);
        return t;
    }

    static std::string Context(const std::vector<TokenElement>& tokens, zbllong pos) {
        GlobalList list;
        for (const TokenElement& t : tokens) AppendToken(*list.tokens, t);
        list.pos = pos;
        return list.GetCurrentToken();
    }

    static bool EndsWith(const char* text, const std::string& tail) {
        const std::string s = text ? text : "";
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

  private:
    BoundRecordAccess savedAccess_;
    GlobalList savedParse_;
};

TEST_F(TokenListTest, EmptyInputGivesTwoEndTokensOnLineOne) {
    GlobalList list;
    BuildFrom("", list);
    EXPECT_EQ(Types(list), (std::vector<int>{tok::kEnd, tok::kEnd}));
    EXPECT_EQ(Lines(list), (std::vector<zbllong>{1, 1}));
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(TokenListTest, BracketAndCommentErrors) {
    struct ErrorCase {
        const char* text;
        zbllong code;  // 0: no error
        const char* message;
    } cases[] = {
        {"(a\n", 2013, "one parenthesis ( not closed. Line 1\n"},
        {"f(a,\nb)\n", 2013, "one parenthesis ( not closed. Line 1\n"},
        {"x\ny(((a\n", 2013, "3 parentheses ( not closed. Line 2\n"},
        {"a)\n", 2013, "one parenthesis ) unmatched. Line 1\n"},
        {"a))\n", 2013, "2 parentheses ) unmatched. Line 1\n"},
        {"x[a\n", 2013, "one bracket [ not closed. Line 1\n"},
        {"x[[a\n", 2013, "2 brackets [ not closed. Line 1\n"},
        {"a]\n", 2013, "one bracket ] unmatched. Line 1\n"},
        {"a]]\n", 2013, "2 brackets ] unmatched. Line 1\n"},
        {"(a]\n", 2013, "one parenthesis ( not closed. Line 1\n"},
        {"a */ b\n", 914, "missing"},
        {"a /* b\nc\n", 915, "missing"},
        // Found while the text is built, before the cursor stands in it: the
        // error names the line of the "*/", or the line where "/*" opens.
        {"a\nb\nc */\n", 914, " line: 3\nmissing"},
        {"a\nb \\ c\n/* d\ne\n", 915, " line: 3\nmissing"},
        {"a\n/* b /* c */\nd\n", 915, " line: 2\nmissing"},
        {"x[(1)] /* ( [ */ \"(\" ; (\n", 0, ""},
        {"(a", 0, ""},  // no line end: nothing is checked
    };
    for (const ErrorCase& c : cases) {
        globalError.Clear();
        GlobalList list;
        BuildFrom(c.text, list);
        if (c.code == 0) {
            EXPECT_FALSE(globalError.isSet) << c.text;
            continue;
        }
        EXPECT_TRUE(globalError.isSet) << c.text;
        EXPECT_EQ(globalError.code, c.code) << c.text;
        EXPECT_TRUE(EndsWith(globalError.text, c.message))
            << c.text << " recorded " << (globalError.text ? globalError.text : "(none)");
        // The build completes all the same: the vector ends with an end token.
        ASSERT_GT(list.size(), 0) << c.text;
        EXPECT_EQ(list[list.size() - 1].type, tok::kEnd) << c.text;
    }
}

TEST_F(TokenListTest, CommentsAndLinesInTheVector) {
    GlobalList list;
    // Block comments count their lines, ";" lines inside included; nothing
    // of a comment is stored.
    BuildFrom("a /* x\n; y\nz */ b\nc\n", list);
    EXPECT_EQ(Types(list),
              (std::vector<int>{tok::kNewString, tok::kNewString, tok::kNewline, tok::kNewString,
                                tok::kNewline, tok::kEnd, tok::kEnd}));
    EXPECT_EQ(Lines(list), (std::vector<zbllong>{1, 3, 3, 4, 4, 5, 5}));

    // An unclosed comment loses the rest of the input; one end token only,
    // on the line the input ended.
    globalError.Clear();
    BuildFrom("a\n/* b\nc\n", list);
    EXPECT_EQ(Types(list), (std::vector<int>{tok::kNewString, tok::kNewline, tok::kEnd}));
    EXPECT_EQ(Lines(list), (std::vector<zbllong>{1, 1, 4}));
    EXPECT_EQ(globalError.code, 915);
    globalError.Clear();

    // Newlines inside a definition are NOP; the one after endp is a newline.
    BuildFrom("proc() = f()\ny\nendp\nx\n", list);
    EXPECT_EQ(Types(list),
              (std::vector<int>{tok::kXProc, tok::kLParen, tok::kRParen, tok::kAssign,
                                tok::kNewString, tok::kLParen, tok::kRParen, tok::kNop,
                                tok::kNewString, tok::kNop, tok::kEndp, tok::kNewline,
                                tok::kNewString, tok::kNewline, tok::kEnd, tok::kEnd}));
    EXPECT_FALSE(globalError.isSet);

    // A long input keeps its line numbers (and is built in one pass).
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "x\n";
    BuildFrom(many, list);
    ASSERT_EQ(list.size(), 200002);
    EXPECT_EQ(list[199998].line, 100000);
    EXPECT_EQ(list[200001].line, 100001);
    EXPECT_EQ(list.tokens->increment, GlobalList::kGrowth);
}

TEST_F(TokenListTest, EveryTokenCarriesTheLineItStandsOn) {
    struct LineCase {
        const char* text;
        std::vector<zbllong> lines;  // of every token, the two end tokens included
    } cases[] = {
        // a \ b NL c NL
        {"a \\ b\nc\n", {1, 1, 1, 1, 2, 2, 3, 3}},
        // several on one line
        {"a \\ b \\ c\nd\n", {1, 1, 1, 1, 1, 1, 2, 2, 3, 3}},
        // inside a block comment, which counts its lines: a NL d NL
        {"a /* x \\ y\n \\ z */\nd\n", {1, 2, 3, 3, 4, 4}},
        // a string over two lines: it stands on the line where it starts
        {"s = \"a\nb\" \\ t\nu\n", {1, 1, 1, 2, 2, 2, 3, 3, 4, 4}},
        // inside a definition, where line ends are NOP
        {"proc() = f()\nx \\ y\nendp\nz\n", {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5}},
    };
    for (const LineCase& c : cases) {
        globalError.Clear();
        GlobalList list;
        BuildFrom(c.text, list);
        EXPECT_FALSE(globalError.isSet) << c.text;
        EXPECT_EQ(Lines(list), c.lines) << c.text;
    }
}

TEST_F(TokenListTest, CopyTokenListTakesTheBodyUpToEndp) {
    BuildFrom("proc(r) = f(a)\nr = a\nendp\nx\n", parselist);
    // The executing parser stands after the header's ")" when it copies.
    parselist.pos = 9;
    ASSERT_EQ(parselist[parselist.pos].type, tok::kNop);
    std::unique_ptr<GlobalList> body = CopyTokenList();
    EXPECT_EQ(Types(*body), (std::vector<int>{tok::kNop, tok::kNewString, tok::kAssign,
                                              tok::kNewString, tok::kNop, tok::kEnd}));
    EXPECT_EQ(Lines(*body), (std::vector<zbllong>{1, 2, 2, 2, 2, 3}));
    EXPECT_EQ(body->pos, 0);
    EXPECT_EQ(parselist[parselist.pos].type, tok::kNewline);  // just after the ENDP
    EXPECT_STREQ((*body)[1].value.text, "r");

    // Without an endp the copy ends at the end token, which it repeats.
    BuildFrom("a\nb\n", parselist);
    parselist.pos = 2;
    body = CopyTokenList();
    EXPECT_EQ(Types(*body),
              (std::vector<int>{tok::kNewString, tok::kNewline, tok::kEnd, tok::kEnd}));
    EXPECT_EQ(Lines(*body), (std::vector<zbllong>{2, 2, 3, 3}));
}

// Questions of the interrupt, counted by the stop question hook; the flag
// is raised at question raiseAt (0: never).
std::int64_t questions = 0;
std::int64_t raiseAt = 0;
void CountQuestion() noexcept {
    if (++questions == raiseAt) RaiseInterrupt();
}

class QuestionCount {
  public:
    explicit QuestionCount(std::int64_t raise) {
        questions = 0;
        raiseAt = raise;
        stopQuestionHook.store(&CountQuestion);
    }
    ~QuestionCount() {
        stopQuestionHook.store(nullptr);
        ClearInterrupt();
    }
    QuestionCount(const QuestionCount&) = delete;
    QuestionCount& operator=(const QuestionCount&) = delete;
};

// A body of n NOP tokens between a header's position and its ENDP, read by
// CopyTokenList. The body of a procedure of 3*10^6 lines is 10^7 tokens or
// more: its copy asks the interrupt per stop block, the search for its ENDP
// per eight of them, so that a signal is heard within one block.
TEST_F(TokenListTest, CopyTokenListAsksPerStopBlockAndAStoppedCopyDefinesNothing) {
    const std::int64_t k = kStopBlock;
    for (const std::int64_t n : {std::int64_t{1}, k, k + 1, 9 * k + 5}) {
        parselist.Clear();
        for (std::int64_t i = 0; i < n; ++i) AppendToken(*parselist.tokens, Token(tok::kNop, 2));
        AppendToken(*parselist.tokens, Token(tok::kEndp, 3));
        AppendToken(*parselist.tokens, Token(tok::kNewline, 3));
        AppendToken(*parselist.tokens, Token(tok::kEnd, 4));
        // The search asks at every 8k-th token after the first (the ENDP
        // included), the copy before every block of k tokens but the first.
        const std::int64_t expected = n / (8 * k) + (n + k - 1) / k - 1;
        {
            const QuestionCount count(0);
            parselist.pos = 0;
            std::unique_ptr<GlobalList> body = CopyTokenList();
            ASSERT_NE(body, nullptr) << n;
            EXPECT_EQ(body->size(), n + 1) << n;
            EXPECT_EQ(questions, expected) << n;
            EXPECT_EQ(parselist.pos, n + 1) << n;  // just after the ENDP
        }
        // Stopped at its last question: no body, the interrupt recorded,
        // the cursor after the ENDP all the same.
        if (expected == 0) continue;
        const QuestionCount count(expected);
        parselist.pos = 0;
        EXPECT_EQ(CopyTokenList(), nullptr) << n;
        EXPECT_TRUE(globalError.isSet && globalError.code == kErrInterrupt) << n;
        EXPECT_EQ(parselist.pos, n + 1) << n;
        globalError.Clear();
    }
}

// A unit that grows with its text asks at each growth, per stop block of the
// tokens it moves; a stopped growth leaves the vector as it was.
TEST_F(TokenListTest, AppendTokenAskingAsksPerStopBlockOfAGrowth) {
    const std::int64_t k = kStopBlock;
    GlobalList unit;
    const QuestionCount count(0);
    std::int64_t expected = 0;
    for (std::int64_t i = 0; i < 4 * k + 1; ++i) {
        const zbllong room = unit.tokens->capacity;
        const zbllong held = unit.tokens->count;
        ASSERT_TRUE(AppendTokenAsking(*unit.tokens, Number(static_cast<double>(i))));
        if (held == room) expected += held > 0 ? (held + k - 1) / k - 1 : 0;
    }
    EXPECT_EQ(questions, expected);
    EXPECT_GE(expected, 3);  // the growths past 2k tokens ask
    EXPECT_EQ(unit.tokens->data[4 * k].value.number, static_cast<double>(4 * k));
    // Filled to its room, then stopped at the next growth's first question.
    while (unit.tokens->count < unit.tokens->capacity)
        ASSERT_TRUE(AppendTokenAsking(*unit.tokens, Number(1)));
    const zbllong full = unit.tokens->count;
    raiseAt = questions + 1;
    EXPECT_FALSE(AppendTokenAsking(*unit.tokens, Number(2)));
    EXPECT_EQ(unit.tokens->count, full);
    EXPECT_EQ(unit.tokens->capacity, full);
    EXPECT_TRUE(globalError.isSet && globalError.code == kErrInterrupt);
    globalError.Clear();
}

// The name table doubles its slots when it is half full; during a build
// each growth clears the new slots and moves the old ones a stop block at
// a time, asking between blocks (stop_pace_test.cpp in the numerics tests
// tells the method). A build of 600000 new names takes the table (1024
// slots at the start, twice the names at the least) to 2^21 slots, through
// the growths from 2^18, 2^19 and 2^20 slots at least, as long as fewer
// than 2^17 names were interned before it. The tokens' own questions are
// counted apart by the build of the same text again, whose names are all
// found and grow nothing, after a build of as many tokens that grew the
// build's buffer.
TEST_F(TokenListTest, NameTableGrowthAsksPerStopBlock) {
    constexpr std::int64_t names = 600000;
    std::string text, same;
    for (std::int64_t i = 0; i < names; ++i) {
        const char end = i % 16 == 15 ? '\n' : ' ';
        text += "pq" + std::to_string(i) + end;
        same += std::string("pq0") + end;
    }
    std::vector<PacedLoop> loops;
    for (const std::int64_t from :
         {std::int64_t{1} << 18, std::int64_t{1} << 19, std::int64_t{1} << 20}) {
        // Each growth runs the one loop that clears and the one that moves.
        loops.push_back({"slot cleared by the growth from " + std::to_string(from), 2 * from,
                         kStopBlock, "clearing"});
        if (from >= 8 * kStopBlock) {
            loops.push_back({"slot moved by the growth from " + std::to_string(from), from,
                             kStopBlock, "moving"});
        }
    }
    // The build's buffer, kept from one build to the next, grows first in
    // a build of as many tokens, all one name.
    GlobalList warm, first, again;
    BuildFrom(same, warm);
    const auto build = [&text](GlobalList& list) {
        return QuestionsOf([&] { BuildFrom(text, list); });
    };
    ExpectPaced({{"the build of " + std::to_string(names) + " new names", loops,
                  [&] { return build(first) - build(again); }}});
    EXPECT_FALSE(globalError.isSet) << globalError.code;
    std::int64_t found = 0;
    for (zbllong i = 0; i < first.size(); ++i) {
        if (first[i].type != tok::kNewString) continue;
        EXPECT_EQ(first[i].value.text, again[i].value.text);
        found += std::strcmp(first[i].value.text, ("pq" + std::to_string(found)).c_str()) == 0;
    }
    EXPECT_EQ(found, names);
}

TEST_F(TokenListTest, CurrentLineFollowsTheCursor) {
    GlobalList list;
    EXPECT_EQ(list.CurrentLine(), 0);
    BuildFrom("a\nb\nc\n", list);
    list.pos = 2;
    EXPECT_EQ(list.CurrentLine(), 2);
    list.pos = 100;
    EXPECT_EQ(list.CurrentLine(), 4);
    EXPECT_EQ(list.pos, list.size() - 1);

    // Recorded errors name the line of the statement at parselist's cursor:
    // once its line end has been read, the statement's own line.
    InstallTokenListHooks();
    parselist = list;
    parselist.pos = 4;
    EXPECT_EQ(CurrentLine(), 2);
    parselist.pos = 5;
    EXPECT_EQ(CurrentLine(), 3);
    globalError.Set(2003, "parse error");
    EXPECT_STREQ(globalError.text, "\nin CommandLine line: 3\nparse error");
}

TEST_F(TokenListTest, ErrorContextOfSyntaxErrors) {
    FakeRecord var{"x", 3};
    FakeRecord fun{"sum", 0};
    FakeRecord mac{"tav", 0};
    TokenElement v = Token(tok::kVariable);
    v.value.variable = AsRecord<Variable>(&var);
    TokenElement f = Token(tok::kFunction);
    f.value.function = AsRecord<Function>(&fun);
    TokenElement m = Token(tok::kMacro);
    m.value.macro = AsRecord<Macro>(&mac);
    const TokenElement plus = Operator(tok::kOpPM, opc::kPlus);

    EXPECT_EQ(Context({Number(2.5), plus, Number(3)}, 2), "... 2.5+ ...");
    EXPECT_EQ(Context({Number(2.5), plus, Number(3)}, 3), "... +3 ...");
    EXPECT_EQ(Context({v, Token('=')}, 2), "... Variable x  ...");
    EXPECT_EQ(Context({f, Token('(')}, 2), "... Function sum  ...");
    EXPECT_EQ(Context({Token('('), m}, 2), "... Macro tav  ...");
    EXPECT_EQ(Context({v}, 0), "...  ...");
    EXPECT_EQ(Context({Number(1e300 * 1e10)}, 1), "... Inf ...");
    // An unbound name replaces everything, without the closing dots.
    EXPECT_EQ(Context({Name("foo"), plus}, 2), "unknown object foo ");
    EXPECT_EQ(Context({plus, Name("foo")}, 2), "unknown object foo ");
    // Names of any length are kept whole.
    const std::string longName(5000, 'n');
    EXPECT_EQ(Context({Name(longName.c_str()), plus}, 2), "unknown object " + longName + " ");

    // Every operator code by its form; the element-wise product and the
    // transposed product show as "*".
    const char* forms[] = {"+",  "-",  "*", "/", "*", "==", "<", ">", "<=", ">=", "&&",
                           "||", "!=", ":", "|", "~", "'",  "*", "^", "!",  "%"};
    for (zbllong code = opc::kFirst; code <= opc::kLast; ++code) {
        EXPECT_EQ(Context({Operator(tok::kOpMD, code)}, 1),
                  std::string("... ") + forms[code - opc::kFirst] + " ...")
            << code;
    }
    EXPECT_EQ(Context({Operator(tok::kOpMD, 99)}, 1), "... #internal error: Please report## ...");
}

TEST_F(TokenListTest, TraceListing) {
    GlobalList list;
    BuildFrom("x = 1.5 ~\n", list);
    FakeRecord var{"y", 7};
    TokenElement v = Token(tok::kVariable, 2);
    v.value.variable = AsRecord<Variable>(&var);
    AppendToken(*list.tokens, v);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ShowTokenList(&list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // 1.5 has zero low bytes: the value column shows its first four bytes.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "0:\t279:\t1\tNEWSTRING\tx\n"
              "1:\t61:\t1\tUNKNOWN 61=\t0\n"
              "2:\t260:\t1\tCONST\t0\n"
              "3:\t270:\t1\tOP_CON\t115\n"
              "4:\t10:\t1\tNEWLINE\t0\n"
              "5:\t0:\t2\tEOTL\t0\n"
              "6:\t0:\t2\tEOTL\t0\n"
              "7:\t258:\t2\tVARIABLE\t7  y  \n");
    EXPECT_EQ(TokenListingName(tok::kNop), std::string("UNKNOWN 300,"));
    EXPECT_EQ(TokenListingName(tok::kAssignBracket), "A{");
    EXPECT_EQ(TokenListingName(tok::kXProc), "PROC");
}

TEST_F(TokenListTest, CursorCopiesAndTraceLines) {
    GlobalList list;
    BuildFrom("a b c\n", list);
    list.pos = 2;
    list.jump = 3;

    // A cursor over a vector copies the tokens into room for exactly them.
    GlobalList over(list.tokens);
    EXPECT_EQ(over.size(), list.size());
    EXPECT_EQ(over.tokens->capacity, list.size());
    EXPECT_EQ(over.tokens->increment, GlobalList::kGrowth);
    EXPECT_EQ(over.pos, 0);
    over[0].type = tok::kNop;
    EXPECT_EQ(list[0].type, tok::kNewString);

    GlobalList assigned;
    assigned = list;
    EXPECT_EQ(assigned.pos, 2);
    EXPECT_EQ(assigned.jump, 3);
    EXPECT_EQ(Types(assigned), Types(list));
    list.Clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.pos, 0);
    EXPECT_EQ(list.jump, 0);
    EXPECT_EQ(assigned.size(), 6);

    // With the trace switch on, a cursor and its vector report their
    // construction and destruction on standard error.
    const int saved = vmkdebug;
    vmkdebug = 1;
    testing::internal::CaptureStderr();
    { GlobalList traced; }
    vmkdebug = saved;
    const std::string trace = testing::internal::GetCapturedStderr();
    const std::size_t vectorMade = trace.find("Tokl:\tconstruct\t");
    const std::size_t cursorMade = trace.find("Glbl:\tconstruct\t");
    const std::size_t cursorGone = trace.find("Glbl:\tdestruct\t");
    const std::size_t vectorGone = trace.find("Tokl:\tdestruct\t");
    ASSERT_NE(vectorMade, std::string::npos) << trace;
    ASSERT_NE(vectorGone, std::string::npos) << trace;
    EXPECT_LT(vectorMade, cursorMade);
    EXPECT_LT(cursorMade, cursorGone);
    EXPECT_LT(cursorGone, vectorGone);
}

}  // namespace
}  // namespace zbl
