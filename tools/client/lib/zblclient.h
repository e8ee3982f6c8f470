// Client library of the engine protocol.
//
// Starts the engine as a child process speaking the protocol over pipes,
// sends script texts and data commands, and decodes everything the engine
// sends into a transcript of events. No engine code is linked in: this is the
// other side of the channel.
//
// Every wait for the engine is bounded (20 s by default): a hung engine makes
// the call fail with a timeout, it never blocks forever.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zblwire.h"

namespace zblclient {

// One decoded argument of a command.
struct Value {
    enum class Type { Token, String, Longs, Floats, Doubles };
    Type type = Type::Token;
    std::int32_t token = 0;
    std::string str;
    std::vector<std::int32_t> longs;
    std::vector<float> floats;
    std::vector<double> doubles;

    static Value Tok(std::int32_t v);
    static Value Str(std::string s);
};

// One thing the engine sent.
struct Event {
    enum class Kind {
        Text,     // a text output: 10007, 10013 chunks, 10014 (text = all chunks)
        Status,   // 10022 and its text
        Done,     // 10019: a script text is complete
        Command,  // any other known command, with its arguments
        Bare      // a token that is no known command (code = its value)
    };
    Kind kind = Kind::Command;
    std::int32_t code = 0;
    // Position of the event's code in the un-stuffed stream (bytes before it).
    std::uint64_t at = 0;
    std::string text;
    bool chunked = false;  // Text: at least one 10013 chunk came
    bool error = false;    // Text: judged to be an error message (see Transcript)
    std::vector<Value> args;

    // One line describing the event, for test messages and the -v client.
    std::string describe() const;
};

// What came back for one script text (or any other stretch of the stream).
//
// Errors: the engine shows an error as an ordinary text output. The client
// judges the last text output before the completion code to be an error when
// it was sent in one piece (no 10013 chunk) and holds an error location line,
// "<procedure> line: <n>" or "in <procedure> line: <n>", on a line of its own
// after the first line. The protocol itself carries no error flag.
struct Transcript {
    std::vector<Event> events;
    bool completed = false;  // the completion code 10019 arrived
    bool ended = false;      // the engine closed its output (it exited)
    std::string failure;     // timeout or malformed stream; empty when fine

    // All text outputs that are not the error, concatenated.
    std::string output() const;
    // The error text; empty when there is none.
    std::string error() const;
    bool hasError() const;
    std::vector<std::string> statuses() const;
    // Events that are neither text, status nor completion.
    std::vector<Event> commands() const;
    // A readable multi-line dump.
    std::string describe() const;
};

// Decides whether a text output is an error message (see Transcript).
bool LooksLikeError(std::string_view text);
// Marks the error event of a transcript, if any.
void MarkError(Transcript& t);

// Answers a dialog the engine opened (10015, 10016, or the slider frame,
// given as a frame-begin event whose args hold the frame's matrices as
// name, extents, values triples: the values of a numeric matrix as floats,
// those of the text matrix as one string holding each text followed by a
// line feed). Returns the stuffed answer bytes.
using DialogHandler = std::function<std::string(const Event&)>;
// Accepts every dialog with neutral answers: the defaults for 10015 and the
// slider frame, zeros for 10016.
std::string DefaultDialogAnswer(const Event& dialog);

// Undecoded output bytes a client without keepRaw holds at most (a single
// message larger than this is still read whole).
inline constexpr std::size_t kReadAhead = std::size_t{1} << 20;

// Decodes un-stuffed protocol bytes into events.
class Decoder {
  public:
    // Appends more un-stuffed bytes to the decoder's buffer (through
    // append()); returns false when no more will come.
    using Fill = std::function<bool()>;
    // Sends stuffed answer bytes to the engine.
    using Answer = std::function<void(const std::string&)>;

    Decoder(Fill fill, Answer answer);

    void append(std::string_view bytes) { buf_.append(bytes.data(), bytes.size()); }
    void setDialogHandler(DialogHandler h) { dialog_ = std::move(h); }

    // The next event; false at the end of the stream or on a failure (then
    // failure() says what went wrong; it is empty at a clean end).
    bool next(Event& ev);
    const std::string& failure() const { return failure_; }
    // Records why the stream cannot be decoded (the first reason is kept);
    // every later next() fails. Returns false.
    bool fail(std::string why);
    // Un-stuffed bytes received but not decoded yet.
    std::size_t unread() const { return buf_.size() - pos_; }

    // Primitives (false when the bytes do not arrive).
    bool token(std::int32_t& v);
    bool peek(std::int32_t& v);
    bool string(std::string& s);
    bool optionalString(std::string& s);  // absent when a command follows
    bool lastChunk(std::string& s);       // the chunk after 10014, absent when empty
    bool longs(std::vector<std::int32_t>& v);
    bool floats(std::vector<float>& v);
    bool doubles(std::vector<double>& v);

  private:
    bool need(std::size_t n);
    bool count(std::int32_t& n, std::size_t elementSize);
    bool matrix(Event& ev, bool numeric);
    void compact();
    // The arguments of one command, by kind; each appends to ev.args.
    bool argToken(Event& ev);
    bool argString(Event& ev);
    bool argLongs(Event& ev);
    bool argFloats(Event& ev);
    bool argDoubles(Event& ev);
    // The rest of a command after its code c, by group of commands.
    bool textOutput(Event& ev);
    bool bareChunk(Event& ev, std::int32_t c);
    bool dataPart(Event& ev);
    bool labels(Event& ev);
    bool frameBegin(Event& ev);
    bool matrixEnd();
    bool selectItem(Event& ev);
    bool readValue(Event& ev);

    std::string buf_;
    std::size_t pos_ = 0;
    std::uint64_t dropped_ = 0;  // bytes taken off the front of buf_ so far
    Fill fill_;
    Answer answer_;
    DialogHandler dialog_ = DefaultDialogAnswer;
    std::string failure_;
    std::int32_t plotDim_ = 2;  // from the last display header
    std::string frame_;         // name of the open framed command
    Event frameEvent_;          // the open frame with its matrices
    std::string matrixName_;    // name of the last named matrix
};

// Checks that a whole stream of engine output is made of protocol bytes
// only: no raw line feed, carriage return or 0x1A, every escape defined,
// and the un-stuffed bytes decode into commands to the last byte, with no
// bare values. On failure, why says what is wrong.
bool IsProtocolStream(std::string_view raw, std::string* why = nullptr);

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
    // Start the engine in a process group of its own, so that the terminal's
    // interrupt key reaches only the client, which decides what to forward.
    bool ownProcessGroup = false;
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

    // Starts the engine; false (and lastError()) when it cannot be started.
    bool start(const EngineOptions& options);
    bool running() const { return pid_ > 0; }
    // Ends the engine at once (SIGKILL) and stops reading from it: for a
    // client that can no longer trust or deliver what it sends. Returns what
    // wait() would.
    int terminate();
    // The engine's process id while it runs (for signals sent by tests).
    pid_t pid() const { return pid_; }
    const std::string& lastError() const { return lastError_; }
    void setDialogHandler(DialogHandler h) { decoder_.setDialogHandler(std::move(h)); }
    // Hands every piece of the engine's standard error to sink as it is read,
    // instead of keeping it for stderrText(): the client's memory then does
    // not grow with what the engine writes there.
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
    // Everything the engine wrote to standard error so far (since the last
    // takeStderr()).
    const std::string& stderrText() const { return stderr_; }
    // What the engine wrote to standard error since the last call; the
    // client's copy is emptied.
    std::string takeStderr() { return std::exchange(stderr_, std::string()); }
    // Reads what the engine has written by now without waiting, so that
    // stderrText() holds every diagnostic written before the last event read.
    void drain();
    // Every byte the engine wrote to standard output, as it came.
    const std::string& rawOutput() const { return raw_; }
    // Un-stuffed bytes received but not consumed by any read of this client
    // (with those read past kReadAhead while waiting for the end, which are
    // counted but not kept): after the engine has ended, anything here was
    // not a protocol message.
    std::size_t unreadBytes() const { return decoder_.unread() + discarded_; }
    bool timedOut() const { return timedOut_; }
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
    bool flushInput();
    bool fill();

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
    Unstuffer unstuff_;
    Decoder decoder_;
    std::string lastError_;
    bool timedOut_ = false;
};

}  // namespace zblclient
