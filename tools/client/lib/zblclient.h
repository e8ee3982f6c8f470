// Client library of the engine protocol.
//
// Starts the engine as a child process speaking the protocol over pipes,
// sends script texts and data commands, and decodes everything the engine
// sends into a transcript of events (the decoder: zbldecoder.h). No engine
// code is linked in: this is the other side of the channel.
//
// Every wait for the engine is bounded (20 s by default): a hung engine makes
// the call fail with a timeout, it never blocks forever.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zbldecoder.h"
#include "zblwire.h"

namespace zblclient {

struct EngineOptions {
    std::string path;     // the engine program
    std::string workDir;  // its working directory; empty: inherit
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    int timeoutMs = 20000;  // longest wait for the engine at any point
    // Keep every byte of the engine's output for rawOutput() and read all of
    // it as soon as it comes. A client that runs long sets it false: then at
    // most kReadAhead undecoded bytes are held, and an engine that writes
    // faster than the client consumes waits on its full pipe.
    bool keepRaw = true;
    // Hand text outputs over chunk by chunk (Decoder::setTextPieces), so that
    // a text of any length is never held whole; the timeout then bounds the
    // wait for a text's end from its start, also while its bytes arrive.
    bool textPieces = false;
    // Start the engine in a process group of its own, so that the terminal's
    // interrupt key reaches only the client, which decides what to forward.
    bool ownProcessGroup = false;
    // An interrupt ignored where the client was started (a script run in
    // the background) stays ignored in the engine; by default the engine
    // starts with the interrupt at its default action.
    bool keepIgnoredInterrupt = false;
    // The timeout also bounds each script text's run, from sendScript() to
    // its completion code, on the client's own clock, whatever the engine
    // sends meanwhile (a statement that prints without end is no exception);
    // the time a dialog handler takes to answer does not count.
    bool timeAnswers = false;
};

struct FloatMatrix {
    std::vector<std::int32_t> extents;  // eight extents, dimension 0 first
    std::vector<float> values;          // storage order, first index fastest
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the engine; false (and lastError(), which says why: no such
    // file, permission denied, ...) when it cannot be started.
    bool start(const EngineOptions& options);
    bool running() const { return pid_ > 0; }
    // Ends the engine at once (SIGKILL) and stops reading from it: for a
    // client that can no longer trust or deliver what it sends. Returns what
    // wait() would.
    int terminate();
    // The engine's process id while it runs (for signals sent by tests).
    pid_t pid() const { return pid_; }
    const std::string& lastError() const { return lastError_; }
    void setDialogHandler(DialogHandler h);
    // Hands every piece of the engine's standard error to sink as it is read,
    // instead of keeping it for stderrText(): the client's memory then does
    // not grow with what the engine writes there. Standard error is read
    // after each read of the output, so that what the engine wrote there
    // before that output has reached the sink when its events are read.
    void setStderrSink(std::function<void(std::string_view)> sink) {
        stderrSink_ = std::move(sink);
    }

    // ---- sending ----
    // Stuffed bytes as they are (for malformed input).
    bool sendWire(std::string_view stuffed);
    // 10005 and the text (a size token and the bytes, also for "").
    bool sendScript(std::string_view text);
    // Closes the engine's input: end of input.
    void closeInput();

    // ---- receiving ----
    // The next event; false at the end of the stream or on a failure.
    bool next(Event& ev);
    // Events up to and including the completion code, or up to the end.
    Transcript collect();
    // Sends a script text and collects its transcript.
    Transcript run(std::string_view script);

    // ---- data commands ----
    // 10017: the variable as text; nullopt for the engine's "no such numeric
    // variable" answer or a failure. The reply's last chunk may be empty, in
    // which case nothing follows it; so the request is followed by a blank
    // script text whose completion code marks the end of the reply.
    std::optional<std::string> fetchText(std::string_view name);
    // 10027: the variable as floats (extents all 0 and no values when the
    // engine has no such numeric variable); nullopt on a failure.
    std::optional<FloatMatrix> fetchFloats(std::string_view name);
    // 10018: stores a text table under name; the engine answers nothing.
    bool storeText(std::string_view name, std::string_view table);
    // 10028: stores floats under name; the engine's answer 10099 (stored) or
    // 10098 (refused), 0 on a failure.
    std::int32_t storeFloats(std::string_view name, const std::vector<std::int32_t>& dims,
                             const std::vector<std::int32_t>& extents,
                             const std::vector<float>& values);

    // ---- ending ----
    // Waits for the engine to exit (reading what it still sends) and returns
    // its exit code, 128 + signal number when a signal ended it, or -1 when
    // it did not end within the timeout (it is killed then).
    int wait();
    // The same with a wait of at most limitMs (and at most the timeout).
    int wait(int limitMs);
    // The signal that ended the engine (0 when it exited, or runs).
    int endSignal() const { return endSignal_; }
    // True when the client ended the engine itself (terminate(), or a wait
    // that ran out).
    bool killedByClient() const { return killed_; }
    // True when a write found the engine's input closed: what was sent did
    // not all arrive (lastError() says so).
    bool inputLost() const { return inputLost_; }
    // True when what was sent has not all been read by the engine: its input
    // was lost, or bytes still wait in the pipe (once the engine has ended,
    // it never read them).
    bool inputUnread() const;
    // True when the engine's output ended inside a message: the engine ended
    // (or closed its output) while writing, as opposed to sending bytes that
    // are no protocol.
    bool outputCutOff() const { return !timedOut_ && out_ < 0 && decoder_.cutOff(); }
    // Everything the engine wrote to standard error so far (since the last
    // takeStderr()).
    const std::string& stderrText() const { return stderr_; }
    // What the engine wrote to standard error since the last call; the
    // client's copy is emptied.
    std::string takeStderr() { return std::exchange(stderr_, std::string()); }
    // Reads what the engine has written by now without waiting, so that
    // stderrText() holds every diagnostic written before the last event read.
    void drain();
    // Reads what the engine has written by now and tells whether it holds a
    // completion code among what no event has been read of yet; nothing is
    // consumed. With the engine stopped (SIGSTOP), that says whether the
    // script text in progress had been answered when it stopped.
    bool answerArrived();
    // Every byte the engine wrote to standard output, as it came.
    const std::string& rawOutput() const { return raw_; }
    // Un-stuffed bytes received but not consumed by any read of this client
    // (with those read past kReadAhead while waiting for the end, which are
    // counted but not kept): after the engine has ended, anything here was
    // not a protocol message.
    std::size_t unreadBytes() const { return decoder_.unread() + discarded_; }
    // Un-stuffed bytes of the output that the events read so far came from:
    // the position in the stream (as the engine's marks count it) up to
    // which the client has seen what the engine sent.
    std::uint64_t decodedBytes() const { return received_ - decoder_.unread(); }
    bool timedOut() const { return timedOut_; }
    // With timeAnswers, while a script text runs: the end of its run on the
    // client's clock (a dialog's answering time added); nullopt otherwise.
    std::optional<std::chrono::steady_clock::time_point> runDeadline() const {
        if (!answerTimed_) return std::nullopt;
        return answerDeadline_;
    }
    // After a timeout while the stream stood between messages (or between
    // the pieces of a text, or a script text that ran past the timeout with
    // timeAnswers): waits again, for at most waitMs (and at most the
    // timeout) each time; a script text's run gets the longer of waitMs and
    // the timeout once more. False when the stream cannot be read on.
    bool resume(int waitMs);
    // Why the stream could not be decoded; empty when it was fine.
    const std::string& failure() const { return decoder_.failure(); }

  private:
    // How much of the engine's output one round of waiting reads.
    enum class Reading {
        Ahead,  // without keepRaw only up to kReadAhead undecoded bytes
        Need,   // at least one piece, whatever is held (the decoder needs it)
        All     // everything; without keepRaw past kReadAhead only counted
    };
    // One round of waiting on the pipes: reads output, writes pending input.
    // Returns false when nothing happened within the timeout.
    bool pump(int timeoutMs, Reading reading = Reading::Ahead);
    void readOutput(Reading reading);
    void readStderr();
    // The engine's input is ready (or closed by the engine): writes what is
    // pending, or closes it when nothing is.
    void serveInput();
    bool flushInput();
    bool fill();
    // True once the engine process has ended (it is not reaped here).
    bool engineGone();
    // Records that what was sent did not all reach the engine; from then on
    // its output is read only as far as it is already there.
    void loseInput(const std::string& why);

    EngineOptions opt_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    int in_ = -1;   // engine's standard input (we write)
    int out_ = -1;  // engine's standard output (we read)
    int err_ = -1;  // engine's standard error (we read)
    std::string pendingIn_;
    std::string raw_;
    std::string stderr_;
    std::function<void(std::string_view)> stderrSink_;
    std::size_t discarded_ = 0;
    std::uint64_t received_ = 0;          // un-stuffed bytes handed to the decoder
    std::uint64_t receivedAtScript_ = 0;  // received_ when the last script text went
    Unstuffer unstuff_;
    Decoder decoder_;
    std::string lastError_;
    bool timedOut_ = false;
    bool gone_ = false;  // the process has ended: its pipes say all it wrote
    bool killed_ = false;
    bool inputLost_ = false;
    bool inputClosed_ = false;  // by closeInput()
    int endSignal_ = 0;
    // The latest moment for the end of the text output in progress, set
    // when the decoder is first seen inside it.
    std::chrono::steady_clock::time_point textStarted();
    std::chrono::steady_clock::time_point textDeadline_{};
    bool textTimed_ = false;
    // The next wait at most this long (resume()); 0: the timeout.
    int nextWaitMs_ = 0;
    // With timeAnswers: the end of the script text's run, while one runs,
    // and whether the timeout came from it.
    std::chrono::steady_clock::time_point answerDeadline_{};
    bool answerTimed_ = false;
    bool answerExpired_ = false;
};

}  // namespace zblclient
