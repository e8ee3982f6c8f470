// An interrupted procedure answers before it lets go of a local list of
// many elements.
//
// A procedure appends n one-text elements to a local list and is
// interrupted, by the refusal switch ("i<k>", membudget.h), at a question
// of the flag late in its appends. Releasing the list at the procedure's
// end would release n text references (one per element) between the
// interrupt being taken and the answer, work that grows with the list; the
// engine keeps such a frame object whole until the answer is written. The
// engine's record of text releases (ZBL_TEXT_RELEASES, xstring.h) counts,
// without a clock, the references released in that time: fewer than the
// elements of an object kept (kKeptRelease, proccall.h), where releasing
// the list would count more than twice that. The session then goes on as
// if the list had been released at once: the same variables, the store's
// count of texts back to what it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "harness.h"

namespace {

using namespace zble2e;

// kKeptRelease of proccall.h: frame objects of at least this many
// components are kept after an interrupt.
constexpr long long kKeptRelease = 1LL << 16;
constexpr long long kElements = 4 * kKeptRelease;

const char kSetUp[] =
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
const std::string kCall = "r = grow(" + std::to_string(kElements) + ")\n";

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

TEST(FrameReleaseE2E, TheAnswerComesBeforeTheReleaseOfALargeLocalList) {
    const std::string file =
        ::testing::TempDir() + "zbl_frame_releases_" + std::to_string(::getpid());
    ::setenv("ZBL_TEXT_RELEASES", file.c_str(), 1);
    RefusingEngine e(Settings{.timeoutMs = 60000});
    ::unsetenv("ZBL_TEXT_RELEASES");
    ASSERT_TRUE(e.ok());
    Session& s = e.session();
    Script(s, kSetUp);

    // The questions of the whole call; its list holds every element.
    const Record start = RecordBefore(s, file);
    ASSERT_GT(start.texts, 0) << "no record of text releases";
    e.Interrupt(1LL << 60);
    const zblclient::Transcript whole = Script(s, kCall);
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
    const zblclient::Transcript t = s.run(kCall);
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
