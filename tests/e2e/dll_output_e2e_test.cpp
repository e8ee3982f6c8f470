// What a loaded library writes to standard output: the C stream's buffer is
// flushed to the engine's standard error when the call ends, so it neither
// waits for a later flush nor reaches the protocol channel; and the protocol
// bytes that the engine's writer sends while a library runs (and standard
// output is set aside) still reach the client.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;

const std::string kIni = "zbl4dll=" + std::string(ZBL_TESTLIB_DIR) + "/dll";
const std::string kLine = "zt_printf by printf alone\n";

TEST(DllOutputE2E, PrintfAloneReachesStandardErrorWhenTheCallEnds) {
    Session s({.ini = kIni});
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t =
        Script(s, "h = dlopen(\"zbltest.so\")\nx = 0\ndlcall(h, \"zt_printf\", x)\nx");
    EXPECT_EQ(t.output(), Scalar("dlcall", 4) + Scalar("x", 4));
    // The line is on standard error by the time the script is answered,
    // once: before the engine ends (when the C library would flush it) and
    // before a second call.
    s.engine().drain();
    const std::string err = s.engine().stderrText();
    ASSERT_NE(err.find(kLine), std::string::npos) << err;
    EXPECT_EQ(err.find(kLine), err.rfind(kLine)) << err;
    EXPECT_EQ(Script(s, "dlcall(h, \"zt_printf\", x)").output(), Scalar("dlcall", 4));
    EXPECT_EQ(s.finish(), 0);
    const std::string all = s.engine().stderrText();
    EXPECT_NE(all.find(kLine), all.rfind(kLine)) << "the second call's line is missing\n" << all;
    EXPECT_TRUE(ProtocolOnly(s.engine()));
    EXPECT_EQ(s.engine().rawOutput().find("zt_printf by"), std::string::npos);
}

// Many calls, each printing a value: the engine's output is sent in batches
// by a writer of its own, often while the next call has standard output set
// aside. Every value arrives, and nothing of the protocol goes astray.
TEST(DllOutputE2E, ProtocolBytesAreNotDivertedWhileALibraryRuns) {
    Session s({.ini = kIni});
    ASSERT_TRUE(s.ok());
    constexpr int kCalls = 3000;
    const zblclient::Transcript t =
        Script(s,
               "proc () = f(n)\n  h = dlopen(\"zbltestprint.so\")\n  x = 0\n  i = 0\n"
               "  while (i < n)\n    i = i + 1\n    dlcall(h, \"zt_print\", x)\n  endo\n"
               "  dlclose(h)\nendp\nf(" +
                   std::to_string(kCalls) + ")");
    std::string expected;
    for (int i = 0; i < kCalls; ++i) expected += Scalar("dlcall", 3);
    EXPECT_TRUE(t.output() == expected)
        << "output of " << t.output().size() << " bytes, " << expected.size() << " expected";
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(ProtocolOnly(s.engine()));
    EXPECT_EQ(s.engine().stderrText().find("Contents of"), std::string::npos);
}

}  // namespace
