// An interrupted statement answers before it lets go of millions of texts,
// and an interrupted procedure before it lets go of a local list of many
// elements.
//
// A procedure makes two text arrays of a few million distinct texts each and
// is interrupted, by the refusal switch ("i<k>", membudget.h), at a question
// of the flag late in its run: the first array, a local of its frame, and
// the part of the second made so far must be released. The engine's record
// of text releases (ZBL_TEXT_RELEASES, xstring.h) counts, without a clock,
// the text references released from the interrupt being taken to the
// answer: fewer than the engine's threshold of a block kept whole
// (ZblStringDatabase::kDeferredRelease), since the large blocks are kept
// and released after the answer. The session then goes on as if they had
// been released at once: the same variables, a text the blocks shared with
// a variable still held by it, and the store's count of texts back to what
// it was before the statement. The same holds for a local list of many
// one-text elements (kKeptRelease below): releasing it at the procedure's
// end would release one text reference per element before the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "harness.h"

namespace {

using namespace zble2e;

// ZblStringDatabase::kDeferredRelease: blocks of at least this many text
// elements are kept whole after the interrupt.
constexpr long long kDeferredRelease = 1LL << 20;
constexpr long long kTexts = 3000000;

const char kSetUp[] =
    "proc(a, b) = two(n)\n"
    "  x = 1:n\n"
    "  a = string(\"t%.0f\", x)\n"
    "  b = string(\"u%.0f\", x)\n"
    "endp\n"
    "s = string(\"t%.0f\", 1:3)\n";
const std::string kCall = "{a, b} = two(" + std::to_string(kTexts) + ")\n";

struct Record {
    long long released = -1, kept = -1, texts = -1;
};

// The record of the answer before a marking statement: written as that
// statement starts, so it is in the file once the statement is answered.
Record RecordBefore(Session& s, const std::string& file) {
    Script(s, "mark = 1\n");
    Record r;
    std::ifstream(file) >> r.released >> r.kept >> r.texts;
    return r;
}

// The record's file, and an engine with the refusal switch that writes it.
struct Recording {
    std::string file = ::testing::TempDir() + "zbl_text_releases_" + std::to_string(::getpid());
    std::unique_ptr<RefusingEngine> engine = [this] {
        ::setenv("ZBL_TEXT_RELEASES", file.c_str(), 1);
        auto e = std::make_unique<RefusingEngine>(Settings{.timeoutMs = 60000});
        ::unsetenv("ZBL_TEXT_RELEASES");
        return e;
    }();
    ~Recording() { std::remove(file.c_str()); }
};

TEST(InterruptReleaseE2E, TheAnswerComesBeforeTheReleaseOfMillionsOfTexts) {
    Recording r;
    RefusingEngine& e = *r.engine;
    const std::string& file = r.file;
    ASSERT_TRUE(e.ok());
    Session& s = e.session();
    Script(s, kSetUp);

    // The questions of the whole call, and the store's count after it: each
    // array's texts are its own.
    const Record start = RecordBefore(s, file);
    ASSERT_GT(start.texts, 0) << "no record of text releases";
    e.Interrupt(1LL << 60);
    const zblclient::Transcript whole = Script(s, kCall);
    const long long questions = e.Requests();
    e.Refuse(0);
    ASSERT_FALSE(whole.hasError()) << whole.describe();
    ASSERT_GT(questions, 20);
    const Record ran = RecordBefore(s, file);
    EXPECT_EQ(ran.released, 0);
    EXPECT_EQ(ran.kept, 0);
    EXPECT_EQ(ran.texts, start.texts + 2 * kTexts - 3);  // t1 .. t3 were s's
    Script(s, "free(a)\nfree(b)\n");
    const std::string before = PrintedVariables(s);
    const Record freed = RecordBefore(s, file);
    EXPECT_EQ(freed.texts, start.texts);

    // Interrupted three quarters in, while the second array is made.
    e.Interrupt(questions * 3 / 4);
    const zblclient::Transcript t = s.run(kCall);
    e.Refuse(0);
    ASSERT_TRUE(t.completed) << t.describe();
    ASSERT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    const Record stopped = RecordBefore(s, file);
    if (kSanitizerBuild) {
        // The sanitizer build reads no array's count from its block
        // (arraycookie.h): an array lets go of its texts at once there, as
        // the first array of the frame shows.
        EXPECT_GE(stopped.released, kTexts) << "the first array was not released";
    } else {
        EXPECT_LT(stopped.released, kDeferredRelease)
            << "texts released between the interrupt and the answer";
        EXPECT_GE(stopped.kept, kTexts) << "the first array was not kept until after the answer";
    }
    EXPECT_EQ(stopped.texts, start.texts);

    // The session goes on with the same variables, s's texts intact, and
    // new texts counted as after releases done at once.
    EXPECT_EQ(PrintedVariables(s), before);
    Script(s, "c = string(\"t%.0f\", 1:5)\n");
    const zblclient::Transcript shown = Script(s, "s\nc\n");
    EXPECT_EQ(shown.output(),
              Texts("s", {"t1", "t2", "t3"}) + Texts("c", {"t1", "t2", "t3", "t4", "t5"}));
    EXPECT_EQ(RecordBefore(s, file).texts, start.texts + 2);
}

// kKeptRelease of proccall.h: frame objects of at least this many
// components are kept after an interrupt.
constexpr long long kKeptRelease = 1LL << 16;
constexpr long long kElements = 4 * kKeptRelease;

const char kFrameSetUp[] =
    "proc(r) = grow(n)\n"
    "  l = list(\"t\")\n"
    "  i = 1\n"
    "  while (i < n)\n"
    "    append(l, \"u\")\n"
    "    i = i + 1\n"
    "  endo\n"
    "  r = size(l)\n"
    "endp\n"
    "s = \"u\"\n";
const std::string kFrameCall = "r = grow(" + std::to_string(kElements) + ")\n";

TEST(InterruptReleaseE2E, TheAnswerComesBeforeTheReleaseOfALargeLocalList) {
    Recording r;
    RefusingEngine& e = *r.engine;
    const std::string& file = r.file;
    ASSERT_TRUE(e.ok());
    Session& s = e.session();
    Script(s, kFrameSetUp);

    // The questions of the whole call; its list holds every element.
    const Record start = RecordBefore(s, file);
    ASSERT_GT(start.texts, 0) << "no record of text releases";
    e.Interrupt(1LL << 60);
    const zblclient::Transcript whole = Script(s, kFrameCall);
    const long long questions = e.Requests();
    e.Refuse(0);
    ASSERT_FALSE(whole.hasError()) << whole.describe();
    ASSERT_GT(questions, 100);
    EXPECT_EQ(Script(s, "r\n").output(), Scalar("r", static_cast<double>(kElements)));
    Script(s, "free(r)\n");
    const std::string before = PrintedVariables(s);

    // Interrupted three quarters in: the list holds some 3 n / 4 elements,
    // more than twice kKeptRelease.
    e.Interrupt(questions * 3 / 4);
    const zblclient::Transcript t = s.run(kFrameCall);
    e.Refuse(0);
    ASSERT_TRUE(t.completed) << t.describe();
    ASSERT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    const Record stopped = RecordBefore(s, file);
    EXPECT_LT(stopped.released, kKeptRelease)
        << "text references released between the interrupt and the answer";
    EXPECT_EQ(stopped.texts, start.texts);

    EXPECT_EQ(PrintedVariables(s), before);
}

}  // namespace
