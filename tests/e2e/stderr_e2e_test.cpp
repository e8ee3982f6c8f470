// A client that speaks only over standard input and output and never reads
// the engine's standard error: the engine must not block on that pipe,
// however many statements fail.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {

TEST(EngineStandardError, DoesNotGrowWithFailedStatements) {
    zble2e::Session dir;  // a directory with an empty Zorbel.ini
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const std::string engine = zble2e::EnginePath();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(dir.dir().c_str()) != 0) _exit(127);
        setenv("TEMP", dir.tempDir().c_str(), 1);
        execl(engine.c_str(), engine.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Standard error is kept open and never read until the end.
    zblclient::Unstuffer unstuff;
    bool stalled = false;
    zblclient::Decoder decoder(
        [&]() {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) {
                stalled = true;
                return false;
            }
            char buf[65536];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) return false;
            std::string plain;
            unstuff.feed(buf, static_cast<std::size_t>(n), plain);
            decoder.append(plain);
            return true;
        },
        nullptr);
    constexpr int kScripts = 12000;
    int errors = 0;
    for (int i = 0; i < kScripts && !stalled; ++i) {
        const std::string script = i % 8 == 0 ? "x = 1\ny = 2\n" : "z = nosuch" + std::to_string(i);
        const std::string bytes =
            zblclient::WireWriter().token(zblclient::code::kScript).counted(script).bytes();
        if (write(in[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ADD_FAILURE() << "script " << i << " not sent";
            break;
        }
        zblclient::Event ev;
        while (decoder.next(ev) && ev.kind != zblclient::Event::Kind::Done)
            if (ev.kind == zblclient::Event::Kind::Text) ++errors;
        if (ev.kind != zblclient::Event::Kind::Done) {
            ADD_FAILURE() << "script " << i << " not answered";
            stalled = true;
        }
    }
    EXPECT_FALSE(stalled);
    EXPECT_EQ(errors, kScripts - kScripts / 8);
    close(in[1]);
    int status = 0;
    if (stalled) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // All the engine wrote to standard error in the whole run.
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    std::string diagnostics;
    char buf[65536];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
        diagnostics.append(buf, static_cast<std::size_t>(n));
    EXPECT_LT(diagnostics.size(), 1024u) << diagnostics.substr(0, 400);
    close(out[0]);
    close(err[0]);
}

}  // namespace
