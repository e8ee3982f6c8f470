// Decoder of the engine's output: values, events, transcripts and the
// decoder itself.
#include "zbldecoder.h"

#include <cstdio>
#include <type_traits>

namespace zblclient {

namespace {

// Largest element count the client accepts for one array or text matrix.
constexpr std::int64_t kMaxElements = std::int64_t{1} << 26;

// Bytes outside 0x20..0x7E come out as escapes, so a description stays on one line of plain ASCII
// whatever the engine sent. The loop variable is unsigned so that a high byte such as 0xE9 prints
// as \xE9 and is not sign-extended into eight hex digits, which would not fit the buffer.
std::string Quote(std::string_view s) {
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '\n') {
            q += "\\n";
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            q += b;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

// Up to 20 values are listed in full. A longer vector shows its first 16 and then its size, so 21
// values end in "... (21 values)". Floating-point values go through %g and therefore show six
// significant digits, which is enough to read but not to compare exactly.
template <class T>
std::string Join(const std::vector<T>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += ' ';
        if (i == 16 && v.size() > 20) {
            s += "... (" + std::to_string(v.size()) + " values)";
            break;
        }
        if constexpr (std::is_floating_point_v<T>) {
            char b[32];
            std::snprintf(b, sizeof b, "%g", static_cast<double>(v[i]));
            s += b;
        } else {
            s += std::to_string(v[i]);
        }
    }
    return s + "]";
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// ---- values and events ----

Value Value::Tok(std::int32_t v) {
    Value x;
    x.type = Type::Token;
    x.token = v;
    return x;
}

Value Value::Str(std::string s) {
    Value x;
    x.type = Type::String;
    x.str = std::move(s);
    return x;
}

// Text, status, done and bare events return from inside the switch. Only a command falls through
// to the argument list, where the prefixes L, F and D tell the array types apart. The fields at,
// chunked and partial do not appear in the result.
std::string Event::describe() const {
    switch (kind) {
        case Kind::Text:
            return std::string(error ? "error " : "text ") + Quote(text);
        case Kind::Status:
            return "status " + Quote(text);
        case Kind::Done:
            return "done";
        case Kind::Bare:
            return "bare " + std::to_string(code);
        case Kind::Command:
            break;
    }
    std::string s = "cmd " + std::to_string(code);
    for (const Value& v : args) {
        s += ' ';
        switch (v.type) {
            case Value::Type::Token:
                s += std::to_string(v.token);
                break;
            case Value::Type::String:
                s += Quote(v.str);
                break;
            case Value::Type::Longs:
                s += "L" + Join(v.longs);
                break;
            case Value::Type::Floats:
                s += "F" + Join(v.floats);
                break;
            case Value::Type::Doubles:
                s += "D" + Join(v.doubles);
                break;
        }
    }
    return s;
}

// ---- transcript ----

std::string Transcript::output() const {
    std::string s;
    for (const Event& e : events)
        if (e.kind == Event::Kind::Text && !e.error) s += e.text;
    return s;
}

// Returns the first text event marked as an error. The marks come from MarkError, so before that
// has run this is empty and output() still includes the error text.
std::string Transcript::error() const {
    for (const Event& e : events)
        if (e.kind == Event::Kind::Text && e.error) return e.text;
    return "";
}

bool Transcript::hasError() const {
    for (const Event& e : events)
        if (e.kind == Event::Kind::Text && e.error) return true;
    return false;
}

std::vector<std::string> Transcript::statuses() const {
    std::vector<std::string> s;
    for (const Event& e : events)
        if (e.kind == Event::Kind::Status) s.push_back(e.text);
    return s;
}

// Bare values are kept along with the commands, in stream order, so that a token the decoder did
// not recognise stays visible to the caller.
std::vector<Event> Transcript::commands() const {
    std::vector<Event> c;
    for (const Event& e : events)
        if (e.kind == Event::Kind::Command || e.kind == Event::Kind::Bare) c.push_back(e);
    return c;
}

std::string Transcript::describe() const {
    std::string s;
    for (const Event& e : events) s += e.describe() + "\n";
    if (!completed) s += ended ? "(engine ended)\n" : "(no completion code)\n";
    if (!failure.empty()) s += "failure: " + failure + "\n";
    return s;
}

bool LooksLikeError(std::string_view text) {
    // A line after the first one of the form "[in ]<name> line: <digits>",
    // where code of a script file adds " (procedure <name>)". The
    // block-structure check records its errors with an empty name.
    std::size_t pos = text.find('\n');
    // Starting at the first line feed means the first line is never tested, and a text without a
    // line feed is never an error.
    while (pos != std::string_view::npos) {
        const std::size_t start = pos + 1;
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // For "in foo line: 12 (procedure bar)" the name becomes "foo" and the number "12", so the
        // line matches. For "the red line: 5" the name is "the red", whose space rules the line
        // out. The 7 below is the length of " line: ".
        const std::size_t at = line.find(" line: ");
        if (at != std::string_view::npos) {
            std::string_view name = line.substr(0, at);
            if (name.starts_with("in ")) name.remove_prefix(3);
            std::string_view num = line.substr(at + 7);
            if (const std::size_t proc = num.find(" (procedure ");
                proc != std::string_view::npos && num.ends_with(')'))
                num = num.substr(0, proc);
            // One leading minus sign is accepted, but at least one digit must follow it: digits
            // starts as false for an empty rest.
            if (!num.empty() && num[0] == '-') num.remove_prefix(1);
            bool digits = !num.empty();
            for (char c : num) digits = digits && IsDigit(c);
            if (name.find(' ') == std::string_view::npos && digits) return true;
        }
        pos = end;
    }
    return false;
}

void MarkError(Transcript& t) {
    // Walks backwards to the last text event and judges only that one. Status, command and
    // completion events behind it are skipped, and earlier texts keep their flag even if they look
    // like errors.
    for (auto it = t.events.rbegin(); it != t.events.rend(); ++it) {
        if (it->kind != Event::Kind::Text) continue;
        // Errors come in chunks like any text output: the text alone tells.
        it->error = LooksLikeError(it->text);
        return;
    }
}

// Relies on the argument order that selectItem, readValue and matrix build up. A dialog with any
// other code gets nothing written to the answer.
std::string DefaultDialogAnswer(const Event& dialog) {
    WireWriter w;
    if (dialog.code == code::kSelectItem) {
        // args: title, n, items...
        const std::int32_t n = dialog.args.size() > 1 ? dialog.args[1].token : 0;
        // One zero comes first and then one per item, so a list of three items is answered with
        // four zero tokens.
        w.token(0);
        for (std::int32_t i = 0; i < n; ++i) w.token(0);
    } else if (dialog.code == code::kReadValue) {
        // args: title, n, kind, then name/default pairs: echo the defaults.
        for (std::size_t i = 4; i < dialog.args.size(); i += 2) {
            const Value& d = dialog.args[i];
            if (d.type == Value::Type::Doubles) {
                w.doubles({d.doubles.empty() ? 0.0 : d.doubles[0]});
            } else {
                w.counted(d.str + "\n");
            }
        }
    } else if (dialog.code == code::kFrameBegin) {
        // The slider frame: answer with the "defaults" matrix (name, extents,
        // values triples follow the frame name).
        std::vector<std::int32_t> ext{1};
        // These starting values, one extent of 1 and a single 0.0, are the answer when the frame
        // holds no matrix called "defaults".
        std::vector<float> vals{0.0f};
        // Argument 0 is the frame name, so the triples begin at 1. The i + 2 bound skips an
        // incomplete triple at the end.
        for (std::size_t i = 1; i + 2 < dialog.args.size(); i += 3) {
            if (dialog.args[i].str == "defaults") {
                ext = dialog.args[i + 1].longs;
                vals = dialog.args[i + 2].floats;
            }
        }
        w.longs({static_cast<std::int32_t>(ext.size())}).longs(ext).floats(vals);
    }
    return w.bytes();
}

// ---- decoder ----

Decoder::Decoder(Fill fill, Answer answer) : fill_(std::move(fill)), answer_(std::move(answer)) {}

// The first reason wins, so a helper's precise message survives when its caller reports a more
// general one, as matrix does after string has failed. cutOff_ is taken at that same moment and so
// describes the recorded reason. Returning false lets callers write "return fail(...)".
bool Decoder::fail(std::string why) {
    if (failure_.empty()) {
        failure_ = std::move(why);
        cutOff_ = short_;
    }
    return false;
}

// Makes at least n unread bytes available at pos_. One fill may bring fewer than wanted, hence the
// loop. The callback appends to buf_, which can move its storage, so pointers into buf_ must be
// taken after this call. pos_ only advances over bytes already checked here, which keeps the
// subtraction from wrapping.
bool Decoder::need(std::size_t n) {
    while (buf_.size() - pos_ < n) {
        if (!fill_ || !fill_()) {
            short_ = true;
            return false;
        }
    }
    return true;
}

void Decoder::compact() {
    // Dropping the front only when more than half of the buffer has been read means that each
    // erase moves fewer bytes than it frees. With pos_ at 70000 and 100000 bytes held, 30000 are
    // moved; with 200000 held nothing happens yet. dropped_ takes over what pos_ loses, so stream
    // positions computed from their sum stay right.
    if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
        buf_.erase(0, pos_);
        dropped_ += pos_;
        pos_ = 0;
        // A buffer grown for one large message is given back.
        if (buf_.capacity() > 4 * kReadAhead && buf_.size() < kReadAhead) buf_.shrink_to_fit();
    }
}

// Leaves pos_ alone, so the token can still be read as a command code or a size. A false result
// records no failure by itself; the caller decides whether the stream may end here.
bool Decoder::peek(std::int32_t& v) {
    if (!need(4)) return false;
    v = GetBe32(buf_.data() + pos_);
    return true;
}

bool Decoder::token(std::int32_t& v) {
    if (!peek(v)) return false;
    pos_ += 4;
    return true;
}

bool Decoder::string(std::string& s) {
    std::int32_t n = 0;
    if (!token(n)) return fail("stream ended before a string");
    // The size is checked before need() so that a broken value does not make the decoder wait for
    // and buffer gigabytes. Zero is refused too: an empty string is not a valid message here.
    if (n <= 0 || n > kMaxElements) return fail("bad string size " + std::to_string(n));
    if (!need(static_cast<std::size_t>(n))) return fail("stream ended inside a string");
    s.assign(buf_, pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return true;
}

// Both the end of the stream and a known command code count as an absent string and give true with
// s empty. The code is only peeked at, so the following next() reads it as its own event.
bool Decoder::optionalString(std::string& s) {
    s.clear();
    std::int32_t t = 0;
    if (!peek(t) || IsEngineCommand(t)) return true;
    return string(s);
}

bool Decoder::lastChunk(std::string& s) {
    // The engine sends text in chunks of at most kTextChunkMax bytes and
    // leaves out an empty last chunk: a value in 1..kTextChunkMax is the
    // chunk's size, anything else (a command code) comes next.
    s.clear();
    std::int32_t t = 0;
    // Peeking asks fill for the token after 10014, so the text is finished only once that token
    // arrives or the stream ends.
    if (!peek(t) || t < 1 || t > kTextChunkMax) return true;
    return string(s);
}

// Reads the element count and makes sure all elements are buffered, so that the loops in longs,
// floats and doubles can read without further checks. The limit on n keeps the product small: 2^26
// elements of 8 bytes are 2^29 bytes.
bool Decoder::count(std::int32_t& n, std::size_t elementSize) {
    if (!token(n)) return fail("stream ended before an array");
    if (n < 0 || n > kMaxElements) return fail("bad array count " + std::to_string(n));
    if (!need(static_cast<std::size_t>(n) * elementSize))
        return fail("stream ended inside an array");
    return true;
}

bool Decoder::longs(std::vector<std::int32_t>& v) {
    std::int32_t n = 0;
    if (!count(n, 4)) return false;
    v.resize(static_cast<std::size_t>(n));
    for (auto& x : v) {
        x = GetBe32(buf_.data() + pos_);
        pos_ += 4;
    }
    return true;
}

bool Decoder::floats(std::vector<float>& v) {
    std::int32_t n = 0;
    if (!count(n, 4)) return false;
    v.resize(static_cast<std::size_t>(n));
    for (auto& x : v) {
        x = FloatFromBits(static_cast<std::uint32_t>(GetBe32(buf_.data() + pos_)));
        pos_ += 4;
    }
    return true;
}

bool Decoder::doubles(std::vector<double>& v) {
    std::int32_t n = 0;
    if (!count(n, 8)) return false;
    v.resize(static_cast<std::size_t>(n));
    for (auto& x : v) {
        // The high word comes first: 1.0 arrives as 0x3FF00000 and then 0. Each word goes through
        // uint32_t before it is widened, since a negative low word would otherwise spread sign
        // bits over the high half.
        const std::uint64_t hi = static_cast<std::uint32_t>(GetBe32(buf_.data() + pos_));
        const std::uint64_t lo = static_cast<std::uint32_t>(GetBe32(buf_.data() + pos_ + 4));
        x = DoubleFromBits((hi << 32) | lo);
        pos_ += 8;
    }
    return true;
}

// A named matrix of a framed command: name, 8, eight extents, then a float
// array (numeric) or one string per element (text); nothing more when all
// extents are 0 (the sender had no array).
bool Decoder::matrix(Event& ev, bool numeric) {
    std::string name;
    std::int32_t k = 0;
    if (!string(name) || !token(k)) return fail("bad matrix header");
    if (k < 0 || k > 8) return fail("bad matrix dimension count " + std::to_string(k));
    Value ext;
    ext.type = Value::Type::Longs;
    std::int64_t n = 1;
    bool allZero = true;
    for (std::int32_t i = 0; i < k; ++i) {
        std::int32_t e = 0;
        if (!token(e)) return fail("stream ended inside matrix extents");
        ext.longs.push_back(e);
        allZero = allZero && e == 0;
        // Capping at one above the limit keeps the product within 64 bits for any eight extents
        // and still lets the check below see the excess. Extents of 3, 2 and then ones give 6; an
        // extent of zero or less makes n 0 for good.
        n = e <= 0 ? 0 : std::min<std::int64_t>(n * e, kMaxElements + 1);
    }
    if (n > kMaxElements) return fail("matrix too large");
    matrixName_ = name;
    ev.args.push_back(Value::Str(name));
    ev.args.push_back(ext);
    Value vals;
    vals.type = numeric ? Value::Type::Floats : Value::Type::Longs;
    // With extents such as 0 and 5 the array is not absent: a numeric matrix still brings a float
    // array with its own count, while a text matrix has no strings because n is 0.
    if (!allZero) {
        if (numeric) {
            if (!floats(vals.floats)) return false;
            ev.args.push_back(vals);
        } else {
            for (std::int64_t i = 0; i < n; ++i) {
                std::string s;
                if (!string(s)) return false;
                ev.args.push_back(Value::Str(std::move(s)));
            }
        }
    }
    // The slider frame's matrices are also gathered in frameEvent_, because its dialog handler
    // needs them together. Each adds exactly three arguments, with an empty value when there was
    // no array, and matrixEnd counts on that.
    if (frame_ == "slidevalue") {
        frameEvent_.args.push_back(Value::Str(name));
        frameEvent_.args.push_back(ext);
        Value f;
        f.type = Value::Type::Floats;
        if (numeric && !ev.args.empty() && ev.args.back().type == Value::Type::Floats)
            f.floats = ev.args.back().floats;
        if (!numeric) {
            // The texts, one a line, so that a client can name the sliders.
            f.type = Value::Type::String;
            // Arguments 0 and 1 are the name and the extents, so the texts start at 2. Two texts
            // "a" and "b" become "a\nb\n".
            for (std::size_t i = 2; i < ev.args.size(); ++i) f.str += ev.args[i].str + "\n";
        }
        frameEvent_.args.push_back(f);
    }
    return true;
}

bool Decoder::argToken(Event& ev) {
    std::int32_t v = 0;
    if (!token(v)) return fail("stream ended inside command " + std::to_string(ev.code));
    ev.args.push_back(Value::Tok(v));
    return true;
}

bool Decoder::argString(Event& ev) {
    std::string s;
    if (!string(s)) return false;
    ev.args.push_back(Value::Str(std::move(s)));
    return true;
}

bool Decoder::argLongs(Event& ev) {
    Value v;
    v.type = Value::Type::Longs;
    if (!longs(v.longs)) return false;
    ev.args.push_back(std::move(v));
    return true;
}

bool Decoder::argFloats(Event& ev) {
    Value v;
    v.type = Value::Type::Floats;
    if (!floats(v.floats)) return false;
    ev.args.push_back(std::move(v));
    return true;
}

bool Decoder::argDoubles(Event& ev) {
    Value v;
    v.type = Value::Type::Doubles;
    if (!doubles(v.doubles)) return false;
    ev.args.push_back(std::move(v));
    return true;
}

// 10007: chunks (10013) up to the last one (10014), joined.
bool Decoder::textOutput(Event& ev) {
    ev.kind = Event::Kind::Text;
    for (;;) {
        std::int32_t k = 0;
        if (!token(k)) return fail("stream ended inside a text output");
        if (k == code::kTextChunk) {
            std::string s;
            if (!string(s)) return false;
            ev.text += s;
            ev.chunked = true;
        } else if (k == code::kTextLast) {
            std::string s;
            if (!lastChunk(s)) return false;
            ev.text += s;
            return true;
        } else {
            return fail("text output interrupted by " + std::to_string(k));
        }
    }
}

// A text output to be handed over in pieces: its first one.
bool Decoder::textStart(Event& ev) {
    // This state has to outlive the event, because next() clears the event on every call and goes
    // straight to textPiece while inText_ is set.
    inText_ = true;
    textChunked_ = false;
    textAt_ = ev.at;
    return textPiece(ev);
}

// The next chunk of a text output handed over in pieces.
bool Decoder::textPiece(Event& ev) {
    ev.kind = Event::Kind::Text;
    ev.code = code::kTextStart;
    ev.at = textAt_;
    std::int32_t k = 0;
    if (!token(k)) return fail("stream ended inside a text output");
    std::int32_t size = 0;
    // The size is looked at before string() runs, because string() would buffer the whole chunk
    // and accepts far larger ones.
    if (k == code::kTextChunk && peek(size) && size > kTextChunkMax)
        return fail("bad text chunk size " + std::to_string(size));
    if (k == code::kTextChunk) {
        if (!string(ev.text)) return false;
        textChunked_ = true;
        ev.chunked = true;
        ev.partial = true;
        return true;
    }
    if (k == code::kTextLast) {
        if (!lastChunk(ev.text)) return false;
        // The last piece reports whether any earlier piece came as a 10013 chunk. Its partial flag
        // stays false, which ends the text for the caller, and its text may be empty.
        ev.chunked = textChunked_;
        inText_ = false;
        return true;
    }
    return fail("text output interrupted by " + std::to_string(k));
}

// Chunks without a text start (the reply to 10017).
bool Decoder::bareChunk(Event& ev, std::int32_t c) {
    ev.kind = Event::Kind::Text;
    ev.chunked = c == code::kTextChunk;
    std::string s;
    if (!(c == code::kTextChunk ? string(s) : lastChunk(s))) return false;
    ev.text = s;
    ev.args.push_back(Value::Str(std::move(s)));
    return true;
}

// 10010: the points of a show, a text column, or (adddata) nothing, the
// named matrices following as commands of their own.
bool Decoder::dataPart(Event& ev) {
    std::int32_t kind = 0;
    // The kind is only peeked at. If it is neither 1 nor 2, the token stays in the buffer and
    // becomes the code of the next event.
    if (!peek(kind)) return true;
    if (kind == 1) {
        // Points of a show: kind, count, d coordinate arrays, words.
        if (!argToken(ev) || !argToken(ev)) return false;
        // The number of coordinate arrays is not in this message; it depends on the last display
        // header, which must have been decoded before. A dimension of 3 gives three arrays, and
        // any other value gives two.
        const int d = plotDim_ == 3 ? 3 : 2;
        for (int i = 0; i < d; ++i)
            if (!argFloats(ev)) return false;
        return argLongs(ev);
    }
    if (kind == 2) {
        // A text column: kind, count n, n strings.
        if (!argToken(ev) || !argToken(ev)) return false;
        const std::int32_t n = ev.args[1].token;
        if (n < 0 || n > kMaxElements) return fail("bad text count");
        for (std::int32_t i = 0; i < n; ++i)
            if (!argString(ev)) return false;
    }
    return true;
}

// 10020: label and word pairs up to the end of the data set.
bool Decoder::labels(Event& ev) {
    for (;;) {
        std::int32_t k = 0;
        // The end code is left unread so that it becomes an event of its own. Running out of bytes
        // between two pairs also ends the list without a failure.
        if (!peek(k) || k == code::kDataEnd) return true;
        if (!argString(ev) || !argToken(ev)) return false;
    }
}

// 11011 and 11021 inside the frames that wait for an answer.
bool Decoder::matrixEnd() {
    // The frame name plus four triples makes 13 arguments; after three matrices there are only 10.
    // The answer goes out while next() is still running, before the caller sees this event.
    if (frame_ == "slidevalue" && frameEvent_.args.size() >= 13) {
        // All four matrices are in: the engine waits for the answer.
        if (answer_) answer_(dialog_ ? dialog_(frameEvent_) : std::string());
    }
    return true;
}

// 10016: a title, n items; the engine waits for the chosen one.
bool Decoder::selectItem(Event& ev) {
    if (!argString(ev) || !argToken(ev)) return false;
    const std::int32_t n = ev.args[1].token;
    if (n < 0 || n > kMaxElements) return fail("bad item count");
    for (std::int32_t i = 0; i < n; ++i)
        if (!argString(ev)) return false;
    // The reply is sent from inside the decoder because the engine sends nothing more until it has
    // one. Without an answer callback the command is just decoded.
    if (answer_) answer_(dialog_ ? dialog_(ev) : std::string());
    return true;
}

// 10015: a title, n, the kind, then n names with their defaults; the engine
// waits for the values.
bool Decoder::readValue(Event& ev) {
    if (!argString(ev) || !argToken(ev) || !argToken(ev)) return false;
    const std::int32_t n = ev.args[1].token;
    const std::int32_t kind = ev.args[2].token;
    if (n < 0 || n > kMaxElements) return fail("bad value count");
    for (std::int32_t i = 0; i < n; ++i) {
        if (!argString(ev)) return false;
        // Kind 1 carries each default as an array of doubles, other kinds as a string. With n = 2
        // the event ends up with seven arguments, the defaults at 4 and 6.
        if (!(kind == 1 ? argDoubles(ev) : argString(ev))) return false;
    }
    if (answer_) answer_(dialog_ ? dialog_(ev) : std::string());
    return true;
}

bool Decoder::frameBegin(Event& ev) {
    if (!argString(ev)) return false;
    // The name stays set until the frame end code and changes how the codes in between are
    // decoded: "slidevalue" gathers matrices, and "adddata" has extra words after some matrix
    // ends.
    frame_ = ev.args[0].str;
    // adddata: the display header (id, row, column, parts, plot dimension)
    // and the display name follow the frame name.
    if (frame_ == "adddata" && (!argLongs(ev) || !argString(ev))) return false;
    // Copied after the arguments are read, so the handler later gets an event with the frame-begin
    // code and the frame name as argument 0.
    frameEvent_ = ev;
    return true;
}

bool Decoder::next(Event& ev) {
    ev = Event{};
    if (!failure_.empty()) return false;  // nothing after a failure can be trusted
    compact();
    if (inText_) return textPiece(ev);
    // Taken after compact() and before the code is read, so it is the offset of the code itself in
    // the whole un-stuffed stream.
    ev.at = dropped_ + pos_;
    std::int32_t c = 0;
    if (!token(c)) {
        // One to three bytes left over mean a torn token and count as a failure. With none left
        // the stream ended cleanly, and false is returned with failure() empty.
        if (unread() > 0) return fail("stream ended inside a token");
        return false;
    }
    ev.code = c;
    ev.kind = Event::Kind::Command;
    switch (c) {
        case code::kTextStart:
            return pieces_ ? textStart(ev) : textOutput(ev);
        case code::kTextChunk:
        case code::kTextLast:
            return bareChunk(ev, c);
        case code::kDone:
            ev.kind = Event::Kind::Done;
            return true;
        case code::kStatus:
            ev.kind = Event::Kind::Status;
            return optionalString(ev.text);
        case code::kCreateDisplay:
            return argToken(ev) && argToken(ev) && argToken(ev);
        case code::kDisplayHeader:
            if (!argLongs(ev) || !argString(ev)) return false;
            // The fifth word of the header is the plot dimension, kept for the data parts that
            // follow. A shorter header leaves the previous value in force.
            if (ev.args[0].longs.size() >= 5) plotDim_ = ev.args[0].longs[4];
            return true;
        case code::kDataPart:
            return dataPart(ev);
        case code::kPolyline:
            return argToken(ev) && argToken(ev) && argLongs(ev);
        case code::kLabels:
            return labels(ev);
        case code::kPlotOptions:
        case code::kWindowSize:
        case code::kOptDisplaySize:
            return argLongs(ev);
        case code::kOptTitle:
        case code::kOptXLabel:
        case code::kOptYLabel:
            return argString(ev);
        case code::kOptXAxis:
        case code::kOptYAxis:
        case code::kOptZAxis:
            return argToken(ev);
        case code::kDataEnd:
        case code::kStored:
        case code::kNotStored:
        case code::kPlotOptionsEnd:
        case code::kAxesOn:
        case code::kAxesOff:
            return true;
        case code::kFrameBegin:
            return frameBegin(ev);
        case code::kFrameEnd:
            frame_.clear();
            return true;
        case code::kNumMatrix:
        case code::kTextMatrix:
            return matrix(ev, c == code::kNumMatrix);
        case code::kNumMatrixEnd:
        case code::kTextMatrixEnd:
            // In adddata the attribute words follow every numeric matrix and
            // the labels "ptext", not the text parts "data<n>".
            if (frame_ == "adddata" && (c == code::kNumMatrixEnd || matrixName_ == "ptext"))
                return argLongs(ev);
            return matrixEnd();
        case code::kSelectItem:
            return selectItem(ev);
        case code::kReadValue:
            return readValue(ev);
        default:
            // No arguments are consumed for an unknown value, so the token after it is taken as
            // the next code.
            ev.kind = Event::Kind::Bare;
            return true;
    }
}

bool IsProtocolStream(std::string_view raw, std::string* why) {
    auto bad = [&](std::string w) {
        if (why) *why = std::move(w);
        return false;
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(raw[i]);
        if (b == zblwire::stuffing::kEscape) {
            if (i + 1 == raw.size()) return bad("stream ends with an escape");
            // The index moves on to the code byte, so that byte is not tested as a raw one, and
            // the offset in the message is that of the code, not of the escape before it.
            const unsigned char k = static_cast<unsigned char>(raw[++i]);
            if (!IsEscapeCode(k))
                return bad("undefined escape code at offset " + std::to_string(i));
        } else if (IsStuffed(b)) {
            return bad("raw byte " + std::to_string(b) + " at offset " + std::to_string(i));
        }
    }
    std::string plain;
    Unstuffer u;
    u.feed(raw.data(), raw.size(), plain);
    // Without a fill callback the decoder sees the end of the stream as soon as plain runs out,
    // and without an answer callback dialogs are decoded but not answered.
    Decoder d(nullptr, nullptr);
    d.append(plain);
    Event ev;
    while (d.next(ev)) {
        if (ev.kind == Event::Kind::Bare) return bad("bare value " + std::to_string(ev.code));
    }
    if (!d.failure().empty()) return bad(d.failure());
    if (d.unread() != 0) return bad(std::to_string(d.unread()) + " undecoded bytes at the end");
    return true;
}
}  // namespace zblclient
