// The check for blocks made without asking the memory budget: runs scripts
// in one engine started with the check armed (ZBL_UNASKED_BLOCKS, z4memory.h)
// and gives, per script, what the engine recorded: every block above 64 KiB
// that no grant of the budget covered, with the call stack that made it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace zble2e {

struct Unasked {
    std::string script;
    std::string record;  // "unasked <bytes>" and the call stack, per block
};

// Runs set-up (unchecked findings are still reported) and then each script
// in order, each as its own script text; the scripts whose blocks were
// made without asking. An engine that ends is started again.
inline std::vector<Unasked> UnaskedBlocks(const std::string& setUp,
                                          const std::vector<std::string>& scripts,
                                          Settings settings = {}) {
    static int starts = 0;
    const std::string file = std::string(::testing::TempDir()) + "zbl_unasked_" +
                             std::to_string(::getpid()) + "_" + std::to_string(starts++);
    auto take = [&file] { return TakeFile(file); };
    std::ofstream(file, std::ios::trunc).close();
    std::vector<Unasked> found;
    settings.timeoutMs = std::max(settings.timeoutMs, 60000);
    std::unique_ptr<Session> s;
    auto start = [&] {
        ::setenv("ZBL_UNASKED_BLOCKS", file.c_str(), 1);
        s.reset();
        s = std::make_unique<Session>(settings);
        ::unsetenv("ZBL_UNASKED_BLOCKS");
        // A round trip: the engine has armed the check when it answers.
        if (s->ok()) s->run(setUp.empty() ? std::string("\n") : setUp);
        std::string record = take();
        if (record.starts_with("armed\n"))
            record.erase(0, 6);
        else
            ADD_FAILURE() << "the engine did not arm the check";
        if (!record.empty()) found.push_back({setUp, record});
    };
    start();
    for (const std::string& script : scripts) {
        if (!s->ok()) {
            ADD_FAILURE() << "the engine did not start";
            break;
        }
        const zblclient::Transcript t = s->run(script);
        if (std::string record = take(); !record.empty()) found.push_back({script, record});
        if (!t.completed) start();
    }
    s.reset();
    std::remove(file.c_str());
    return found;
}

// The findings as a failure message: each script and the first lines of
// its record.
inline std::string Describe(const std::vector<Unasked>& found) {
    std::string text;
    for (const Unasked& u : found) {
        text += "script: " + u.script.substr(0, 200) + "\n" + u.record.substr(0, 3000) + "\n";
    }
    return text;
}

}  // namespace zble2e
