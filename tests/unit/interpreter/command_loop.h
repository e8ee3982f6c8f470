// The engine's command loop run in process on client bytes, for tests that
// compare what it sends: the client's input encoded through a SocketIO, and
// the loop's exit code, protocol bytes and standard error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "../common/read_deadline.h"
#include "socketio.h"
#include "zblstart.h"
#include "zjprotocol.h"

namespace zbltest {

// Bytes written through a SocketIO into a temporary file: the client's
// input to the loop, and the engine's expected answers.
inline std::string Encode(const std::function<void(zbl::SocketIO&)>& write) {
    std::FILE* f = std::tmpfile();
    zbl::SocketIO io(-1, fileno(f));
    write(io);
    std::fflush(f);
    std::rewind(f);
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

struct LoopResult {
    int code = 0;
    std::string out;  // raw bytes the loop wrote
    std::string err;  // standard error
};

// Runs the command loop on the given client bytes (followed by end of input).
// The loop's protocol object is the process's, as in the engine, so that
// error texts reach the client through it; errorMarks as if the client had
// asked for them at start-up.
inline LoopResult RunCommandLoop(const std::string& input, bool errorMarks = false) {
    const ReadDeadline deadline;
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_LT(input.size(), 60000u);  // fits into the pipe
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    std::FILE* out = std::tmpfile();
    LoopResult r;
    {
        zbl::ZJprotocol p(in[0], fileno(out));
        p.transport().setEndOfInput(zbl::SocketIO::EndOfInput::kReport);
        zbl::protocol = &p;
        zbl::InstallProtocolHooks(&p);
        if (errorMarks) zbl::InstallErrorMarks(&p);
        testing::internal::CaptureStderr();
        r.code = zbl::ServeCommands(p);
        r.err = testing::internal::GetCapturedStderr();
        zbl::InstallErrorMarks(nullptr);
        zbl::InstallProtocolHooks(nullptr);
        zbl::protocol = nullptr;
        p.transport().closeDescriptor();
    }
    std::rewind(out);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) r.out.append(buf, n);
    std::fclose(out);
    return r;
}

}  // namespace zbltest
