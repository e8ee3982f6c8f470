// Decoder of the engine's output: values, events, transcripts.
//
// Turns un-stuffed protocol bytes into events (a command code and its
// arguments) and collects them into a transcript. It knows the protocol, not
// the engine process: the Engine of zblclient.h feeds it from the pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
    // Text, from a decoder that hands texts over in pieces: more of the same
    // text output follows (its last piece has this false).
    bool partial = false;
    bool error = false;  // Text: judged to be an error message (see Transcript)
    std::vector<Value> args;

    // One line describing the event, for test messages and the -v client.
    std::string describe() const;
};

// What came back for one script text (or any other stretch of the stream).
//
// Errors: the engine shows an error as an ordinary text output. The client
// judges the last text output before the completion code to be an error when
// it was sent in one piece (no 10013 chunk) and holds an error location line,
// "<procedure> line: <n>" or "in <procedure> line: <n>" (for code of a
// script file "in <file> line: <n> (procedure <name>)"), on a line of its own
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
    // Hands a text output over chunk by chunk, each an event of its own with
    // the position of the text's start (Event::partial on all but the last),
    // so that a text of any length is never held whole; a chunk larger than
    // kTextChunkMax is then refused.
    void setTextPieces(bool on) { pieces_ = on; }
    // True while a text output handed over in pieces has not ended.
    bool inText() const { return inText_; }

    // The next event; false at the end of the stream or on a failure (then
    // failure() says what went wrong; it is empty at a clean end).
    bool next(Event& ev);
    const std::string& failure() const { return failure_; }
    // Records why the stream cannot be decoded (the first reason is kept);
    // every later next() fails. Returns false.
    bool fail(std::string why);
    // Un-stuffed bytes received but not decoded yet.
    std::size_t unread() const { return buf_.size() - pos_; }
    // Those bytes themselves.
    std::string_view undecoded() const { return {buf_.data() + pos_, unread()}; }
    // True when the failure is the end of the bytes inside a message (fill
    // gave no more), not bytes that break the protocol.
    bool cutOff() const { return cutOff_; }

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
    bool textStart(Event& ev);
    bool textPiece(Event& ev);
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
    bool short_ = false;  // fill gave no more bytes when some were needed
    bool cutOff_ = false;
    bool pieces_ = false;       // texts are handed over chunk by chunk
    bool inText_ = false;       // a text handed over in pieces goes on
    bool textChunked_ = false;  // ... and a 10013 chunk of it came
    std::uint64_t textAt_ = 0;  // ... and its 10007 is here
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

}  // namespace zblclient
