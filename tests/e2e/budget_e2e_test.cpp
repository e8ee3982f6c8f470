// Commands under the memory budget (the setting maxmemory): a block the
// budget refuses ends the command with error 1 "No memory", never the
// engine, and the next script runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "hostile_calls.h"

namespace {

struct Refused {
    const char* name;
    int maxmemory;        // MiB
    const char* setup;    // fits the budget
    const char* refused;  // needs a block beyond it
};

// Each of these ended the engine with signal 11: the command went on after
// the budget refused one of its blocks and wrote through or read from it.
const Refused kRefused[] = {
    {"string", 40, "", "t = string(\"t%g\", 1:4000000)\n"},
    {"vec", 56, "a = 1:3000000\n", "vec(a, 1:3)\n"},
    {"l1line", 56, "a = reshape(1:2097152, #(8,8,8,8,8,8,8,1))\nb = a\n", "l1line(a, b)\n"},
    {"kmeans", 72, "a = 1:3000000\nb = a\nc = a\n", "kmeans(a, b, c)\n"},
    {"setmaskp_1", 64, "a = 1:1500000\n", "setmaskp(a, 1)\n"},
    {"setmaskp_2", 72, "a = 1:3000000\n", "setmaskp(a, 2)\n"},
};

class RefusedBlockE2E : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedBlockE2E, EndsTheCommandWithNoMemory) {
    const Refused& r = GetParam();
    zble2e::Settings settings;
    settings.ini = "maxmemory=" + std::to_string(r.maxmemory) + "\n";
    settings.timeoutMs = 60000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    if (*r.setup != '\0') zble2e::Script(s, r.setup);
    const zblclient::Transcript t = s.run(r.refused);
    ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
    // The refusal is shown as a message of its own.
    EXPECT_NE((t.output() + t.error()).find("No memory"), std::string::npos) << t.describe();
    const zblclient::Transcript next = zble2e::Script(s, "1 + 1\n");
    EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(BudgetE2E, RefusedBlockE2E, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// ---- every command under a squeezed budget -----------------------------------
//
// The engine holds two fillers that take the budget up to a few bytes:
// "big" (whole pages) and "small" (sized to 16 bytes). With the fillers
// shrunk by a little, a call has a little room: swept from none to a few
// kilobytes, the refusal falls on each of the call's blocks in turn.

constexpr int kSqueezeMiB = 24;
// Room left to the call, in elements of 8 bytes taken from the small filler.
constexpr int kRoom[] = {0, 2, 8, 32, 128, 512};
constexpr int kSmallBase = 1024;  // the small filler holds at least this many

// The commands beyond the numerical table whose blocks the budget refused
// with the engine's end; @ as in the table.
const char* const kMoreCalls[] = {
    "string(\"t%g\", @)",
    "vec(@, 1:3)",
    "setmaskp(@, 1)",
    "setmaskp(x5 * @, 2)",
};

// Argument forms of the hostile table that differ in size and shape: one
// number, a multi-layer array, two columns of five.
const char* const kForms[] = {
    "0.5",
    "reshape(1:12, 3|2|2) / 10",
    "(1|NaN|3|4|5) ~ (2|3|Inf|9|4)",
};

class Squeeze {
  public:
    Squeeze() { Start(); }
    bool ok() const { return s_ != nullptr && s_->ok(); }
    int restarts() const { return restarts_; }
    int refused() const { return refused_; }

    // True when the statements run without an error.
    bool Fits(const std::string& script) {
        const zblclient::Transcript t = s_->run(script);
        return t.completed && !t.hasError();
    }

    // The largest fillers the budget admits: big in pages, then small.
    void Calibrate() {
        Fits("r = 0\nbig = 0\nsmall = matrix(" + std::to_string(kSmallBase) + ")\n");
        long lo = 0, hi = (long{kSqueezeMiB} << 20) / 8;  // big: lo fits, hi does not
        while (hi - lo > 512) {
            const long mid = (lo + hi) / 2;
            if (Fits("big = 0\nbig = matrix(" + std::to_string(mid) + ")\n"))
                lo = mid;
            else
                hi = mid;
        }
        Fits("big = 0\nbig = matrix(" + std::to_string(std::max(lo, 1L)) + ")\n");
        long slo = kSmallBase, shi = kSmallBase + 1200;
        while (shi - slo > 1) {
            const long mid = (slo + shi) / 2;
            if (Fits("small = 0\nsmall = matrix(" + std::to_string(mid) + ")\n"))
                slo = mid;
            else
                shi = mid;
        }
        small_ = slo;
    }

    // Runs the call with room elements left; true when the engine answered
    // and runs the next script. Counts the calls refused for memory.
    bool Run(const std::string& call, int room, std::string* why) {
        Fits("r = 0\nsmall = 0\nsmall = matrix(" + std::to_string(small_ - room) + ")\n");
        const zblclient::Transcript t = s_->run("r = " + call + "\n");
        const zblclient::Transcript probe =
            t.completed ? s_->run("r = 0\nsqueezeprobe = 1\n") : zblclient::Transcript{};
        refused_ += (t.output() + t.error()).find("No memory") != std::string::npos;
        if (t.completed && probe.completed) return true;
        *why = t.describe() + probe.describe() + s_->engine().stderrText();
        ++restarts_;
        Start();
        return false;
    }

  private:
    void Start() {
        zble2e::Settings settings;
        settings.ini = "maxmemory=" + std::to_string(kSqueezeMiB) + "\n";
        settings.timeoutMs = 10000;
        s_ = std::make_unique<zble2e::Session>(settings);
        if (s_->ok()) zble2e::Script(*s_, zble2e::kSetUp);
        Calibrate();
    }

    std::unique_ptr<zble2e::Session> s_;
    long small_ = kSmallBase;
    int restarts_ = 0;
    int refused_ = 0;
};

TEST(BudgetE2E, EveryCommandSurvivesASqueezedBudget) {
    std::vector<std::string> calls(std::begin(zble2e::kCalls), std::end(zble2e::kCalls));
    calls.insert(calls.end(), std::begin(kMoreCalls), std::end(kMoreCalls));
    Squeeze sq;
    ASSERT_TRUE(sq.ok());
    int runs = 0, deaths = 0;
    for (const std::string& call : calls) {
        sq.Calibrate();
        for (const char* form : kForms) {
            std::string script = call;
            for (std::size_t at = script.find('@'); at != std::string::npos;
                 at = script.find('@', at + std::string(form).size()))
                script.replace(at, 1, form);
            for (const int room : kRoom) {
                ++runs;
                std::string why;
                if (!sq.Run(script, room, &why)) {
                    ++deaths;
                    ADD_FAILURE() << script << " with " << room * 8 << " bytes of room ended the "
                                  << "engine\n"
                                  << why;
                }
            }
        }
    }
    std::printf(
        "squeezed budget: %zu calls x %zu forms x %zu rooms = %d runs, %d refused for "
        "memory, %d engine deaths\n",
        calls.size(), std::size(kForms), std::size(kRoom), runs, sq.refused(), deaths);
}

}  // namespace
