// A deadline for the fixtures whose code under test reads a pipe.
//
// The transport reads its input with blocking reads: when a fault makes it
// wait for bytes the test never sends, the read would block until the test
// runner gives up. While a ReadDeadline lives, such a wait ends the test
// process after the given seconds with a message on standard error and exit
// code 1, so the test fails fast and says why.
#pragma once

#include <unistd.h>

#include <csignal>

namespace zbltest {

class ReadDeadline {
  public:
    explicit ReadDeadline(unsigned seconds = 10) {
        std::signal(SIGALRM, &Expired);
        alarm(seconds);
    }
    ~ReadDeadline() { alarm(0); }
    ReadDeadline(const ReadDeadline&) = delete;
    ReadDeadline& operator=(const ReadDeadline&) = delete;

  private:
    static void Expired(int) {
        static const char kMessage[] =
            "\nread deadline passed: the code under test waited for input that never came\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        _exit(1);
    }
};

}  // namespace zbltest
