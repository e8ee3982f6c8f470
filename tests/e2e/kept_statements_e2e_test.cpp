// A refused or interrupted statement leaves the session as if it had never
// run, also for what the engine keeps of the statements it has seen: a
// procedure's bound body and local list, the compiled statements of its
// loops. A session of procedures with loops (while, do/until, if/else,
// switch) calling each other runs statement by statement; one statement is
// refused at its 1st, 2nd, 3rd ... request to the memory budget (the test
// switch of membudget.h: the k-th request alone, or the k-th and every one
// after it, as a full budget refuses them) or interrupted at several points
// of its run; then the rest of the session runs unrefused. Everything the
// rest prints (text, errors, statuses, standard error) must equal the same
// session in which that statement never ran, and the statement itself must
// answer "No memory" (or "Interrupted") or exactly what it answers unrefused.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

// Procedures whose bodies hold every control form and calls of each other;
// literals, assignments and conditions of the forms the compiled statements
// cover, and some they leave to the parser (a concatenation, a text).
const char* const kPcount =
    "proc(y) = pcount(n)\n"
    "  y = 0\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    y = y + 1\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n";
const char* const kSteps =
    "proc(s) = steps(n)\n"
    "  s = 0\n"
    "  k = 0\n"
    "  do\n"
    "    k = k + 1\n"
    "    if (k % 2 == 0)\n"
    "      s = s + k\n"
    "    else\n"
    "      s = s - 1\n"
    "    endif\n"
    "    switch\n"
    "      case (k == 3)\n"
    "        s = s * 2\n"
    "        break\n"
    "      case (k > 5 && k < 8)\n"
    "        s = s - 0.25\n"
    "        break\n"
    "      default\n"
    "        s = s + 0.5\n"
    "    endsw\n"
    "  until (k >= n)\n"
    "endp\n";
const char* const kOuter =
    "proc(z) = outer(n)\n"
    "  z = 0\n"
    "  j = 0\n"
    "  while (j < n)\n"
    "    z = z + pcount(j) + steps(j + 1)\n"
    "    j = j + 1\n"
    "  endo\n"
    "endp\n";
const char* const kGather =
    "proc(v, t) = gather(n)\n"
    "  v = 0\n"
    "  t = \"a\"\n"
    "  m = 1\n"
    "  while (m <= n)\n"
    "    v = v | steps(m)\n"
    "    if (m % 3 == 0)\n"
    "      t = t | \"b\"\n"
    "    endif\n"
    "    m = m + 1\n"
    "  endo\n"
    "endp\n";

// Each statement is one unit of script text (a line or a definition), so
// that the refusal switch counts the requests of that statement alone.
const std::vector<std::string> kSession = {
    kPcount,
    kSteps,
    "r = 7\n",
    "r = pcount(2500)\n",
    "r\n",
    "q = steps(9)\n",
    "q\n",
    kOuter,
    "w = outer(6)\n",
    "w\n",
    kGather,
    "g = gather(7)\n",
    "g\n",
    "r = pcount(30) + steps(4)\n",
    "r\n",
    "q = outer(3) + pcount(2)\n",
    "q\n",
    "g = gather(4)\n",
    "g\n",
    "w = pcount(2500) + outer(5)\n",
    "w\n",
};

// Statements that are not refused by themselves: values printed or set from
// a literal make no request that a refusal would reach in a kept form.
bool Printing(const std::string& s) {
    return s.size() <= 3;
}

// Longest engine CPU time a statement of the session may take (each takes
// a few milliseconds): a statement that runs away (a loop whose body lost a
// statement prints without end) is ended there.
constexpr double kRunawayCpuS = 2.0 * zble2e::kInterruptBoundScale;

// Runs a script text; the engine is killed once it has spent kRunawayCpuS
// of CPU time on it, so that a runaway loop ends the test with its
// transcript instead of filling memory with its output.
zblclient::Transcript Guarded(zble2e::Session& s, const std::string& text) {
    const zble2e::RunawayGuard guard(s.engine().pid(), kRunawayCpuS);
    return s.run(text);
}

// An engine with the refusal switch armed.
class Injected : public zble2e::RefusingEngine {
  public:
    Injected() : RefusingEngine(Settings()) {}
    void SetK(const std::string& k) {
        const bool rest = k.ends_with("+");
        Refuse(std::stoll(k), rest);
    }

  private:
    static zble2e::Settings Settings() {
        zble2e::Settings settings;
        settings.ini = "maxmemory=8\n";
        settings.timeoutMs = 60000;
        return settings;
    }
};

// What a statement gave: its transcript and what it wrote to standard error.
std::string Shown(zble2e::Session& s, const std::string& statement) {
    const zblclient::Transcript t = Guarded(s, statement);
    s.engine().drain();
    return t.describe() + "stderr: " + s.engine().takeStderr();
}

// Runs statements[from, to) unrefused; what they printed, one after another.
std::string RunStatements(zble2e::Session& s, std::size_t from, std::size_t to) {
    std::string shown;
    for (std::size_t i = from; i < to; ++i) shown += "> " + kSession[i] + Shown(s, kSession[i]);
    return shown;
}

// What the rest of the session after statement j prints when statement j
// never ran and when it ran unrefused; and what statement j answers then.
struct Reference {
    std::string rest;
    std::string restServed;
    std::string answer;
};

Reference ReferenceFor(std::size_t j) {
    static std::map<std::size_t, Reference> cache;
    if (auto it = cache.find(j); it != cache.end()) return it->second;
    Reference r;
    {
        Injected e;
        EXPECT_TRUE(e.ok());
        RunStatements(e.session(), 0, j);
        r.rest = RunStatements(e.session(), j + 1, kSession.size());
    }
    {
        Injected e;
        EXPECT_TRUE(e.ok());
        RunStatements(e.session(), 0, j);
        r.answer = Guarded(e.session(), kSession[j]).describe();
        e.session().engine().takeStderr();
        r.restServed = RunStatements(e.session(), j + 1, kSession.size());
    }
    cache[j] = r;
    return r;
}

bool SaysNoMemory(const std::string& transcript) {
    return transcript.find("No memory") != std::string::npos;
}

// Indices of the statements that are refused in turn.
std::vector<std::size_t> RefusedStatements() {
    std::vector<std::size_t> list;
    for (std::size_t i = 0; i < kSession.size(); ++i) {
        if (!Printing(kSession[i])) list.push_back(i);
    }
    return list;
}

// A statement of the session and whether the refusals go on after the k-th
// request ("k+") or stop there ("k").
using Refusal = std::tuple<std::size_t, bool>;

class RefusedStatementE2E : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedStatementE2E, TheRestOfTheSessionIsAsIfItNeverRan) {
    const auto [j, rest] = GetParam();
    SCOPED_TRACE(kSession[j]);
    const Reference want = ReferenceFor(j);
    int runs = 0, refused = 0, failed = 0;
    for (int k = 1;; ++k) {
        const std::string setting = std::to_string(k) + (rest ? "+" : "");
        Injected e;
        ASSERT_TRUE(e.ok());
        RunStatements(e.session(), 0, j);
        e.SetK(setting);
        const zblclient::Transcript t = Guarded(e.session(), kSession[j]);
        const long requests = e.Requests();
        ++runs;
        const std::string answer = t.describe();
        const bool served = answer == want.answer;
        if (!served) ++refused;
        bool same = t.completed && (served || SaysNoMemory(answer));
        EXPECT_TRUE(same) << "refusing request " << setting
                          << " gave neither No memory nor the answer\n"
                          << answer << "want:\n"
                          << want.answer;
        if (t.completed) {
            e.session().engine().takeStderr();
            const std::string after = RunStatements(e.session(), j + 1, kSession.size());
            const std::string& wanted = served ? want.restServed : want.rest;
            EXPECT_EQ(after, wanted) << "after refusing request " << setting << " of\n"
                                     << kSession[j] << "which answered\n"
                                     << answer;
            same = same && after == wanted;
        }
        if (!same) ++failed;
        if (!t.completed || requests < k) break;
    }
    std::printf(
        "statement %zu, refusals %s: %d runs, %d refused, %d differ from the session "
        "without it\n",
        j, rest ? "from the k-th on" : "of the k-th", runs, refused, failed);
}

INSTANTIATE_TEST_SUITE_P(Session, RefusedStatementE2E,
                         ::testing::Combine(::testing::ValuesIn(RefusedStatements()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return "statement" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_onwards" : "_alone");
                         });

// A call that runs for a second or more (about 1.5 s of CPU time in the
// normal build): 4000 calls of each procedure, 8 * 10^6 loop turns.
const char* const kLongCall = "w = outer(4000)\n";

// The long call, put into the session before statement `before`, is
// interrupted once the engine has spent `cpu` seconds on it. Before the
// first call of outer its body is bound by that call; later the bodies
// run from their compiled statements.
struct Interruption {
    std::size_t before;
    double cpu;
};

TEST(InterruptedStatementE2E, TheRestOfTheSessionIsAsIfItNeverRan) {
    const Interruption cases[] = {
        {8, 0.0},  {8, 0.002},  {8, 0.01},  {8, 0.05},  {8, 0.2},  {8, 0.6},
        {19, 0.0}, {19, 0.002}, {19, 0.01}, {19, 0.05}, {19, 0.2}, {19, 0.6},
    };
    std::map<std::size_t, std::string> wanted;
    int interrupted = 0;
    for (const Interruption& c : cases) {
        SCOPED_TRACE("before statement " + std::to_string(c.before) + ", signal after " +
                     std::to_string(c.cpu) + " s");
        if (!wanted.contains(c.before)) {
            Injected e;
            ASSERT_TRUE(e.ok());
            RunStatements(e.session(), 0, c.before);
            wanted[c.before] = RunStatements(e.session(), c.before, kSession.size());
        }
        // A try whose signal did not land while the call ran goes again,
        // signalled after a third of the CPU the call took.
        std::unique_ptr<Injected> injected;
        zble2e::StoppedCall stopped;
        double point = c.cpu;
        for (int tries = 1; tries <= zble2e::kMomentTries; ++tries) {
            injected = std::make_unique<Injected>();
            ASSERT_TRUE(injected->ok());
            RunStatements(injected->session(), 0, c.before);
            stopped = zble2e::InterruptRunning(injected->session(), kLongCall, point);
            if (zble2e::HadItsMoment(stopped, false)) break;
            point = std::min(point, (stopped.cpuBefore + stopped.cpuAfter) / 3);
        }
        Injected& e = *injected;
        ASSERT_TRUE(stopped.signalled) << "the call ended before the signal";
        ASSERT_TRUE(stopped.transcript.completed) << stopped.transcript.describe();
        const std::string answer = stopped.transcript.describe();
        ASSERT_NE(answer.find("Interrupted"), std::string::npos) << answer;
        ++interrupted;
        e.session().engine().drain();
        e.session().engine().takeStderr();
        EXPECT_EQ(RunStatements(e.session(), c.before, kSession.size()), wanted[c.before])
            << "after\n"
            << answer;
    }
    std::printf("%d calls interrupted, each compared with the session without it\n", interrupted);
}

}  // namespace
