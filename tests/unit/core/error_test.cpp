#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

using namespace zbl;

namespace {

std::vector<std::string> sent;
zbllong line = 0;
int lineCalls = 0;

// Records what ShowError sends to the client and serves a fixed script line;
// both hooks and the procedure name are restored afterwards.
class ErrorRecord : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        InitializeCatalogues();
        savedSend = sendStringHook;
        savedLine = currentLineHook;
        savedMacro = CurrentMacro;
        sendStringHook = [](const char* t) { sent.emplace_back(t); };
        currentLineHook = [] {
            ++lineCalls;
            return line;
        };
        sent.clear();
        line = 0;
        lineCalls = 0;
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        sendStringHook = savedSend;
        currentLineHook = savedLine;
        CurrentMacro = savedMacro;
    }
    static void InitializeCatalogues() {
        static bool done = false;
        if (done) return;
        done = true;
        testing::internal::CaptureStderr();
        InitializeErrorList();
        InitializeZblArray();
        testing::internal::GetCapturedStderr();
    }
    // Shows the pending warnings and returns what reached standard error.
    static std::string ShowWarnings() {
        testing::internal::CaptureStderr();
        globalWarning.ShowError();
        return testing::internal::GetCapturedStderr();
    }

    SendStringHook savedSend = nullptr;
    LineHook savedLine = nullptr;
    const char* savedMacro = nullptr;
};

}  // namespace

TEST_F(ErrorRecord, FirstErrorIsKeptAndShownWithCatalogueText) {
    line = 5;
    globalError.Set(3, "matmult: cols(x) <> rows(y)");
    EXPECT_EQ(globalError.isSet, 1);
    EXPECT_EQ(globalError.code, 3);
    EXPECT_EQ(lineCalls, 1);
    const std::string recorded = "\nin CommandLine line: 5\nmatmult: cols(x) <> rows(y)";
    EXPECT_STREQ(globalError.text, recorded.c_str());

    // Every later form is absorbed, without even fetching the line.
    line = 9;
    globalError.Set(7);
    globalError.Set(8, "later");
    globalError.Set(903, "dangling endo", "", 2);
    EXPECT_EQ(globalError.code, 3);
    EXPECT_STREQ(globalError.text, recorded.c_str());
    EXPECT_EQ(lineCalls, 1);
    EXPECT_TRUE(sent.empty());

    globalError.ShowError();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              "Dimensions are not conformable \nin CommandLine line: 5\n"
              "matmult: cols(x) <> rows(y)");
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(globalError.code, 0);
    EXPECT_EQ(globalError.text, nullptr);

    // Nothing pending: nothing is sent.
    globalError.ShowError();
    EXPECT_EQ(sent.size(), 1u);

    // After the showing the next error is recorded again.
    CurrentMacro = "myproc";
    globalError.Set(5, "sel");
    EXPECT_EQ(globalError.code, 5);
    EXPECT_STREQ(globalError.text, "\nin myproc line: 9\nsel");
}

TEST_F(ErrorRecord, ShownMessageForEachSetForm) {
    struct Case {
        const char* what;
        void (*set)();
        const char* shown;
    };
    const Case cases[] = {
        // A refusal is placed and named like an error with a text.
        {"refusal alone", [] { globalError.Set(1); },
         "No memory \nin CommandLine line: 4\nthe statement: a block refused by the memory "
         "budget (maxmemory)"},
        {"caller's procedure and line", [] { globalError.Set(903, "dangling endo", "", 7); },
         "while \n line: 7\ndangling endo"},
        {"caller's procedure name", [] { globalError.Set(2003, "unexpected ')'", "fit", 12); },
         "Syntax Error \nfit line: 12\nunexpected ')'"},
        {"code without an entry: recorded text alone", [] { globalError.Set(777, "odd"); },
         "\nin CommandLine line: 4\nodd"},
        {"code without an entry nor text", [] { globalError.Set(777); }, "Error 777"},
    };
    line = 4;
    for (const Case& c : cases) {
        sent.clear();
        c.set();
        globalError.ShowError();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0], c.shown) << c.what;
        EXPECT_EQ(globalError.isSet, 0) << c.what;
    }
}

TEST_F(ErrorRecord, ClearDropsWithoutShowing) {
    globalError.Set(4, "x");
    globalError.Clear();
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(globalError.code, 0);
    EXPECT_EQ(globalError.text, nullptr);
    globalError.ShowError();
    EXPECT_TRUE(sent.empty());
}

TEST_F(ErrorRecord, AppendText) {
    ZblError e(1005);
    e.AppendText("first");
    EXPECT_STREQ(e.text, "first");
    e.AppendText(1004, "other kind");
    EXPECT_STREQ(e.text, "first");
    e.AppendText(1005, "second");
    EXPECT_STREQ(e.text, "first\nsecond");
    e.AppendText("");
    EXPECT_STREQ(e.text, "first\nsecond\n");

    ZblError copy(12, "own copy");
    EXPECT_EQ(copy.code, 12);
    EXPECT_STREQ(copy.text, "own copy");

    // The interpreter adds detail to a pending error of a known kind.
    globalError.Set(2001, "x");
    globalError.AppendText(2001, "in: y = x + 1");
    globalError.ShowError();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "Unknown variable \nin CommandLine line: 0\nx\nin: y = x + 1");
}

TEST_F(ErrorRecord, LongNotesAreKeptWhole) {
    const std::string proc(5000, 'p');
    const std::string text = std::string(3000, 't') + "END";
    CurrentMacro = proc.c_str();
    line = 2147483647;
    globalError.Set(2012, text.c_str());
    globalError.ShowError();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "Runtime Error \nin " + proc + " line: 2147483647\n" + text);

    globalWarning.Set(10002, text.c_str(), proc.c_str(), -3);
    EXPECT_EQ(ShowWarnings(), "Warning in tavel\n\n" + proc + " line: -3\n" + text + "\n\n");
}

TEST_F(ErrorRecord, WarningText) {
    line = 3;
    globalWarning.Set(2000, nullptr);
    EXPECT_EQ(globalWarning.isSet, 1);
    EXPECT_STREQ(globalWarning.text, "Dimensions not conformable\n\nin CommandLine line: 3\n");
    // A second warning adds its catalogue text and note; code is the last.
    globalWarning.Set(10002, "from script");
    EXPECT_EQ(globalWarning.code, 10002);
    EXPECT_EQ(ShowWarnings(),
              "Dimensions not conformable\n\nin CommandLine line: 3\n"
              "\nWarning in tavel\n\nin CommandLine line: 3\nfrom script\n\n");
    EXPECT_EQ(globalWarning.isSet, 0);
    EXPECT_EQ(globalWarning.text, nullptr);
    EXPECT_EQ(warnCounter, 0);
    // Warnings go to standard error, never to the client.
    EXPECT_TRUE(sent.empty());

    // A code without an entry shows only its note.
    globalWarning.Set(1, "split");
    EXPECT_EQ(ShowWarnings(), "\nin CommandLine line: 3\nsplit\n\n");

    // Nothing pending: nothing written.
    EXPECT_EQ(ShowWarnings(), "");

    // A warning does not make an error pending.
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ErrorRecord, SixOfSevenWarningsAreKept) {
    for (int k = 1; k <= 7; ++k) {
        line = k;
        globalWarning.Set(10000, std::string("w").append(std::to_string(k)).c_str());
    }
    EXPECT_EQ(warnCounter, 7);
    std::string expect;
    for (int k = 1; k <= 6; ++k) {
        if (k > 1) expect += '\n';
        expect += "Warning\n\nin CommandLine line: " + std::to_string(k) + "\nw" +
                  std::to_string(k) + "\n";
    }
    EXPECT_EQ(ShowWarnings(), expect + "\n");
    EXPECT_EQ(warnCounter, 0);

    // Counting starts over after the showing.
    line = 8;
    globalWarning.Set(10001, "w8");
    EXPECT_EQ(ShowWarnings(), "No convergence\n\nin CommandLine line: 8\nw8\n\n");

    // Warnings dropped without a showing still count: a showing with nothing
    // pending leaves the count alone, so the next warning is the seventh.
    for (int k = 0; k < 6; ++k) globalWarning.Set(10000, nullptr);
    globalWarning.Clear();
    EXPECT_EQ(ShowWarnings(), "");
    globalWarning.Set(10000, "dropped");
    EXPECT_EQ(globalWarning.isSet, 0);
    EXPECT_EQ(warnCounter, 7);
}
