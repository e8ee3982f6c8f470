// The client protocol against the real engine: completion codes, the ends of
// the conversation, malformed input and the data commands, and a check that
// nothing but protocol bytes ever reaches the engine's standard output.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "zblclient.h"

namespace {

using zblclient::WireWriter;
using namespace zble2e;
namespace code = zblclient::code;

// A lone blank counts as a script text here and gets its completion code, unlike the single NUL
// byte sent further down, which the engine does not answer.
TEST(ProtocolE2E, ScriptTextsAreAnsweredWithCompletionCode) {
    zble2e::RunCases({
        {.script = "x = 1"},
        {.script = " "},
        {.script = "x = 1\ny = 2\n"},
    });
}

// The session serves all twenty texts with one engine, so a byte left over from one answer would
// upset the next. The ASSERT in the loop stops at the first text without a completion code, and
// the describe() output then shows how far its answer came.
TEST(ProtocolE2E, ManyScriptTextsInOneSession) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    for (int i = 0; i < 20; ++i) {
        const zblclient::Transcript t = s.run("x = " + std::to_string(i));
        ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
    }
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
}

// How the conversation ends: input bytes, expected exit code, whether any
// byte may appear on standard output, and a text the engine's standard error
// must hold.
struct Ending {
    const char* what;
    std::string input;
    // Looked up with find(), so a fragment of the message is enough and the wording around it may
    // differ; an empty string would match whatever the engine wrote.
    std::string stderrHas;
};

TEST(ProtocolE2E, ConversationEndsWithExitCodeZero) {
    // Built by count because a "\0" literal would be read as a C string of length zero.
    // counted(nul) therefore sends size 1 and one NUL byte, which is a different input from the
    // row that sends size 0 and no byte.
    const std::string nul(1, '\0');
    const Ending endings[] = {
        {"end command", WireWriter().token(code::kEnd).bytes(), "Good bye"},
        {"unknown command", WireWriter().token(10006).bytes(), "Unknown command: 10006"},
        {"completion code from the client", WireWriter().token(code::kDone).bytes(),
         "Unknown command: 10019"},
        {"zero", WireWriter().token(0).bytes(), "Unknown command: 0"},
        {"end of input", "", ""},
        {"end of input inside a token", WireWriter().token(code::kScript).bytes().substr(0, 2), ""},
        {"end of input inside a script text",
         WireWriter().token(code::kScript).token(100).raw("abc").bytes(), ""},
        {"script text of size 0", WireWriter().token(code::kScript).token(0).bytes(), ""},
        // A size the engine must not try to allocate: a protocol error, not a crash.
        {"script text of size 2^31-1",
         WireWriter().token(code::kScript).token(0x7FFFFFFF).raw("x = 1").bytes(), ""},
        {"six empty script texts",
         [&] {
             // Six is one more than the engine puts up with: five such texts are retried, as the
             // next test shows, and the sixth makes it give up with "Connection lost".
             WireWriter w;
             for (int i = 0; i < 6; ++i) w.token(code::kScript).counted(nul);
             return w.bytes();
         }(),
         "Connection lost"},
    };
    // A new Session for each row, since the input ends the engine it is sent to. The ASSERTs leave
    // the whole test, so a row whose engine does not start or take its input keeps the later rows
    // from running.
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        Session s;
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.engine().sendWire(e.input));
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
        // None of these endings is answered in the protocol: a client learns of them from the exit
        // of the engine and reads the reason on standard error.
        EXPECT_EQ(s.engine().rawOutput(), "");
        EXPECT_NE(s.engine().stderrText().find(e.stderrHas), std::string::npos)
            << s.engine().stderrText();
    }
}

// Sends the five empty texts in one go without waiting, since waiting for an answer to them would
// last until the timeout. The real script text that follows shows that the engine still reads at
// the right place.
TEST(ProtocolE2E, EmptyScriptTextsGetNoAnswerAndFiveAreRetried) {
    Session s;
    ASSERT_TRUE(s.ok());
    const std::string nul(1, '\0');
    WireWriter w;
    for (int i = 0; i < 5; ++i) w.token(code::kScript).counted(nul);
    ASSERT_TRUE(s.engine().sendWire(w.bytes()));
    // Still serving: the next script text is answered, and only it.
    const zblclient::Transcript t = s.run("x = 1");
    EXPECT_TRUE(t.completed) << t.describe();
    EXPECT_EQ(t.events.size(), 1u) << t.describe();
    EXPECT_EQ(s.finish(), 0);
    std::size_t retries = 0;
    // Counts the messages: find() resumes at p, and ++p steps off the match just counted, without
    // which the loop would find the same one for ever. It runs after finish(), when the engine has
    // written all it is going to write.
    for (std::size_t p = 0; (p = s.engine().stderrText().find("Retry", p)) != std::string::npos;
         ++p)
        ++retries;
    EXPECT_EQ(retries, 5u) << s.engine().stderrText();
}

// A data command that fails must still read its whole request and write its whole reply. A byte
// too few or too many would be taken for the start of the next command, so the calls are made back
// to back in one session and an ordinary script text closes the row.
TEST(ProtocolE2E, DataCommandsForUndefinedNamesKeepTheStreamInStep) {
    Session s;
    ASSERT_TRUE(s.ok());
    zblclient::Engine& e = s.engine();

    // 10017: the bare failure marker, not a text.
    EXPECT_EQ(e.fetchText("nosuchname"), std::nullopt);
    // 10027: the token 8 and eight zero extents, no values.
    const auto m = e.fetchFloats("nosuchname");
    // Has to be an ASSERT, because the lines below dereference m.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->extents, std::vector<std::int32_t>(8, 0));
    EXPECT_TRUE(m->values.empty());
    // 10028 with other than eight dimensions is refused after all three
    // arrays have been read.
    EXPECT_EQ(e.storeFloats("v", {2}, {2, 2}, {1, 2, 3, 4}), code::kNotStored);
    // Comes straight after the refused store: had the engine left any of those arrays unread,
    // their bytes would be read as this command and it could not succeed.
    EXPECT_TRUE(e.storeText("t", "1 2\n3 4"));

    const zblclient::Transcript t = s.run("x = 1");
    EXPECT_TRUE(t.completed) << t.describe() << e.stderrText();
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(e.unreadBytes(), 0u);
    // The failed lookup is reported on standard error, where it cannot get between protocol bytes.
    EXPECT_NE(e.stderrText().find("pSD nosuchname"), std::string::npos);
}

TEST(ProtocolE2E, OversizedDataCountIsAProtocolError) {
    // A float count whose byte size wraps to 4 in 32-bit arithmetic: the
    // engine refuses it without allocating, its transport stays failed (no
    // answer is written), and the conversation ends with exit code 0 at the
    // latest with the next script text, which can no longer be read.
    Session s;
    ASSERT_TRUE(s.ok());
    // The dimensions are in order, eight of them and all 1, so the count is the part to be
    // refused. Four bytes for each of 0x40000001 floats make 0x100000004, of which 32 bits keep 4,
    // just the length of "abcd": an engine that let the product wrap would find its data complete
    // and go on as if nothing were wrong.
    std::string bytes = WireWriter()
                            .token(code::kGetDouble)
                            .string("v")
                            .longs({8})
                            .longs({1, 1, 1, 1, 1, 1, 1, 1})
                            .token(0x40000001)
                            .raw("abcd")
                            .bytes();
    ASSERT_TRUE(s.engine().sendWire(bytes));
    // Only sends the text. run() would also wait for an answer, and none is due on a failed
    // transport.
    ASSERT_TRUE(s.engine().sendScript("x = 1"));
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
    EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
}

TEST(ProtocolE2E, WholeSessionWritesProtocolBytesOnly) {
    Session s;
    ASSERT_TRUE(s.ok());
    zblclient::Engine& e = s.engine();
    for (const char* script : {"x = 1", "y = x + 1\nz = [1, 2; 3, 4]", "\t", "a = \"text\""}) {
        const zblclient::Transcript t = s.run(script);
        EXPECT_TRUE(t.completed) << t.describe();
    }
    // Ends the session by command, not by closing the input, so wait() collects the exit code. The
    // output is checked after that, when nothing more can be added to it.
    ASSERT_TRUE(e.sendWire(WireWriter().token(code::kEnd).bytes()));
    EXPECT_EQ(e.wait(), 0);
    EXPECT_TRUE(zble2e::ProtocolOnly(e));
    EXPECT_EQ(e.unreadBytes(), 0u);
}

// ---- the client library on its own: decoding, error judgement, plumbing ----

namespace client {

using zblclient::Decoder;
using zblclient::Event;

// Takes bytes as they travel on the wire, undoes the escapes and returns the decoded events in
// order. The failure text is fetched after the loop because next() merely stops returning events;
// the callers expect it to be empty for a well-formed stream.
std::vector<Event> DecodeAll(const std::string& stuffed, std::string* failure = nullptr) {
    std::string plain;
    // Lives across the calls of feed(), as it has to remember a 0xC8 until the byte that completes
    // the escape arrives.
    zblclient::Unstuffer u;
    // Byte by byte: every escape is split from its code.
    for (char c : stuffed) u.feed(&c, 1, plain);
    Decoder d(nullptr, nullptr);
    d.append(plain);
    std::vector<Event> out;
    Event ev;
    while (d.next(ev)) out.push_back(ev);
    if (failure) *failure = d.failure();
    return out;
}

TEST(ProtocolClient, WireBytesAreStuffedBigEndian) {
    // 10019 is 0x2723. The length 4 is given because the literal begins with NUL bytes, at which a
    // plain C string would end.
    EXPECT_EQ(WireWriter().token(10019).bytes(), std::string("\x00\x00\x27\x23", 4));
    // All four bytes of this token need an escape. 0x0A, 0x0D and 0x1A become 0xC8 followed by the
    // byte plus 0xC8 (0x0A + 0xC8 = 0xD2), and 0xC8 itself is doubled, so the three control bytes
    // do not occur raw on the wire.
    EXPECT_EQ(WireWriter().token(0x0A0D1AC8).bytes(), "\xC8\xD2\xC8\xD5\xC8\xE2\xC8\xC8");
    // string() leaves out even the size when the text is empty, whereas counted() writes a size of
    // 0. The decoder relies on the first form to recognise an empty text output.
    EXPECT_EQ(WireWriter().string("").bytes(), "");
    EXPECT_EQ(WireWriter().counted("").bytes(), std::string(4, '\0'));
    EXPECT_EQ(WireWriter().floats({1.0f}).bytes(), std::string("\0\0\0\x01\x3F\x80\0\0", 8));
}

TEST(ProtocolClient, DecodesTextOutputsStatusAndCommands) {
    // The largest size a chunk may have. Two of these and the six bytes of the tail must come out
    // as one text of 4095 + 4095 + 6 = 8196 bytes.
    const std::string chunk(4095, 'c');
    const std::string stream = WireWriter()
                                   .token(code::kTextStart)
                                   .token(code::kTextLast)  // empty text: no string
                                   .token(code::kStatus)
                                   .string("Entering tavel: f")
                                   .token(code::kTextStart)
                                   .token(code::kTextChunk)
                                   .string(chunk)
                                   .token(code::kTextChunk)
                                   .string(chunk)
                                   .token(code::kTextLast)
                                   .string("tail\r\n")
                                   .token(code::kCreateDisplay)
                                   .token(1)
                                   .token(2)
                                   .token(3)
                                   .token(code::kTextStart)
                                   .token(code::kTextLast)
                                   .string("Wrong number of arguments \nin CommandLine line: 2\nf")
                                   .token(code::kDone)
                                   .bytes();
    std::string failure;
    std::vector<Event> ev = DecodeAll(stream, &failure);
    EXPECT_EQ(failure, "");
    zblclient::Transcript t;
    t.events = ev;
    // Must come before describe() and output(): it turns the last text into the error, which is
    // then listed as such and left out of the output. The transcript is filled by hand and its
    // completed flag stays unset, hence the "no completion code" at the end of the listing despite
    // the done event.
    zblclient::MarkError(t);
    EXPECT_EQ(t.describe(),
              "text \"\"\n"
              "status \"Entering tavel: f\"\n"
              "text \"" +
                  chunk + chunk +
                  "tail\\r\\n\"\n"
                  "cmd 10008 1 2 3\n"
                  "error \"Wrong number of arguments \\nin CommandLine line: 2\\nf\"\n"
                  "done\n(no completion code)\n");
    EXPECT_EQ(t.output(), chunk + chunk + "tail\r\n");
    EXPECT_EQ(t.error(), "Wrong number of arguments \nin CommandLine line: 2\nf");
}

TEST(ProtocolClient, ErrorJudgement) {
    // The place must stand in the second line, as in "in f line: 12" or "myproc line: -1"; a
    // negative number counts. Lines of data that happen to hold "line: 2", and a number running
    // into a letter as in "1a", must not turn ordinary output into an error.
    struct Case {
        const char* text;
        bool error;
    } cases[] = {
        {"Wrong value \nin CommandLine line: 1\nsqrt: negative", true},
        {"Error in tavel \nin f line: 12\nx\nf frame: 1\n", true},
        {"Interrupted \nmyproc line: -1\n", true},
        {"Contents of x\n[1,]  1 line: 2\n", false},
        {"line: 3\n", false},
        {"in CommandLine line: 1", false},  // not after the first line
        {"x \nin CommandLine line: 1a\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zblclient::LooksLikeError(c.text), c.error) << c.text;

    // Only the last text output of a script text can be the error; it may
    // have come in chunks like any other text output.
    zblclient::Transcript t;
    Event e;
    e.kind = Event::Kind::Text;
    e.text = cases[0].text;
    e.chunked = true;
    Event before = e;
    before.text = cases[1].text;
    t.events = {before, e};
    zblclient::MarkError(t);
    EXPECT_TRUE(t.hasError());
    // This text passes LooksLikeError by itself, being a case judged true above, and stays
    // unmarked only because another text follows it.
    EXPECT_FALSE(t.events[0].error);
    EXPECT_TRUE(t.events[1].error);
}

TEST(ProtocolClient, TextChunksAreDecodedByTheirFraming) {
    // After 10014 a size of 1..4095 is the last chunk; a command code (here
    // 10019, the size of a text the engine never sends in one piece) comes
    // next, whatever its value.
    const std::string wire = WireWriter()
                                 .token(code::kTextStart)
                                 .token(code::kTextLast)
                                 .token(code::kDone)
                                 .token(code::kTextStart)
                                 .token(code::kTextLast)
                                 .string(std::string(4095, 'a'))
                                 .token(code::kDone)
                                 .bytes();
    std::string failure;
    const std::vector<Event> events = DecodeAll(wire, &failure);
    EXPECT_EQ(failure, "");
    // The 10019 after the first 10014 is above 4095, so it cannot be a size: the text is empty and
    // the same token is then read as the completion code. The 4095 after the second 10014 is the
    // largest value still taken as a size.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].text, "");
    EXPECT_EQ(events[1].kind, Event::Kind::Done);
    EXPECT_EQ(events[2].text, std::string(4095, 'a'));
    EXPECT_EQ(events[3].kind, Event::Kind::Done);
}

TEST(ProtocolClient, StreamCheckRejectsWhatIsNotProtocol) {
    const std::string good = WireWriter()
                                 .token(code::kTextStart)
                                 .token(code::kTextLast)
                                 .string("a\n")
                                 .token(code::kDone)
                                 .bytes();
    // Shows that the common part is accepted, so that a rejection below is due to what was added
    // to it.
    EXPECT_TRUE(zblclient::IsProtocolStream(good));
    // "\xC8\x20" is refused since 0x20 is none of the codes that may follow 0xC8, and the value 12
    // since it is not a command. The last two streams stop early: two bytes of a four-byte token,
    // and two of five announced string bytes.
    struct Case {
        const char* what;
        std::string stream;
    } cases[] = {
        {"raw line feed", good + "\n"},
        {"raw carriage return", "\r" + good},
        {"raw 0x1A", good + "\x1A"},
        {"undefined escape", good + "\xC8\x20"},
        {"trailing escape", good + "\xC8"},
        {"bare value", good + WireWriter().token(12).bytes()},
        {"cut inside a token", good + std::string("\0\0", 2)},
        {"cut inside a string", WireWriter().token(code::kStatus).token(5).raw("ab").bytes()},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(zblclient::IsProtocolStream(c.stream, &why)) << c.what;
        EXPECT_NE(why, "") << c.what;
    }
}

// A stand-in engine: a shell that writes fixed protocol bytes.
std::string Octal(const std::string& bytes) {
    std::string s;
    char b[8];
    // The unsigned type matters: a negative char would be widened before printing, and 0xC8 would
    // no longer give \310.
    for (unsigned char c : bytes) {
        // Three digits for any byte, so that a digit after a short code is not drawn into it. The
        // longest result is four characters and the terminator, well within b.
        std::snprintf(b, sizeof b, "\\%03o", c);
        s += b;
    }
    return s;
}

TEST(ProtocolClient, EnginePlumbingExitCodeStderrAndDialogAnswers) {
    const std::string reply = WireWriter()
                                  .token(code::kSelectItem)
                                  .string("pick")
                                  .token(2)
                                  .string("a")
                                  .string("b")
                                  .bytes();
    const std::string done = WireWriter()
                                 .token(code::kTextStart)
                                 .token(code::kTextLast)
                                 .string("hi")
                                 .token(code::kDone)
                                 .bytes();
    zblclient::Engine e;
    zblclient::EngineOptions opt;
    opt.path = "/bin/sh";
    // Reads the script text (10005, size 1, one byte: 9 raw bytes), answers
    // with a dialog, reads the 12-byte answer, then finishes.
    opt.args = {"-c", "head -c 9 >/dev/null; printf '" + Octal(reply) +
                          "'; head -c 12 | od -An -tx1 >&2; printf '" + Octal(done) +
                          "'; echo bye >&2; exit 3"};
    opt.timeoutMs = 10000;
    ASSERT_TRUE(e.start(opt)) << e.lastError();
    // The text must stay one plain byte: token, size and "x" are 4 + 4 + 1 bytes with nothing to
    // escape, which is just what the first head consumes. A longer text would leave bytes behind
    // for the second head to take as part of the answer.
    const zblclient::Transcript t = e.run("x");
    EXPECT_TRUE(t.completed) << t.describe();
    EXPECT_EQ(t.output(), "hi");
    ASSERT_EQ(t.commands().size(), 1u);
    EXPECT_EQ(t.commands()[0].describe(), "cmd 10016 \"pick\" 2 \"a\" \"b\"");
    EXPECT_EQ(e.wait(), 3);
    // The script copies the dialog answer to standard error with od, which lets the test see what
    // the client sent: twelve zero bytes when the options are no more than those set above.
    EXPECT_EQ(e.stderrText(), " 00 00 00 00 00 00 00 00 00 00 00 00\nbye\n");
}

TEST(ProtocolClient, HungEngineFailsWithTimeout) {
    zblclient::Engine e;
    zblclient::EngineOptions opt;
    opt.path = "/bin/sh";
    // exec puts sleep in the place of the shell, so the kill reaches the sleeping process itself
    // and no child stays behind for a minute.
    opt.args = {"-c", "exec sleep 60"};
    opt.timeoutMs = 300;
    ASSERT_TRUE(e.start(opt));
    const zblclient::Transcript t = e.run("x = 1");
    EXPECT_FALSE(t.completed);
    EXPECT_NE(t.failure.find("timeout"), std::string::npos) << t.failure;
    EXPECT_EQ(e.wait(), -1);  // killed
    EXPECT_TRUE(e.timedOut());
}

// The command-line client, run through the client library itself against a
// stand-in engine script.
CliRun RunCli(const std::vector<std::string>& args, const std::string& dir) {
    return zble2e::RunZbl(args, dir);
}

TEST(ProtocolClient, CommandLineClientShowsOutputAndTellsErrors) {
    Session s;  // only for its temporary directory
    const std::string dir = s.dir();
    // Writes an executable script that prints a fixed answer without looking at its input. The cat
    // then drains standard input, so that the client does not write into a closed pipe, and the
    // script exits once that input is closed.
    auto fake = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\nprintf '%s'\ncat >/dev/null\nexit 0\n", Octal(bytes).c_str());
        std::fclose(f);
        // fopen() creates files without the execute bit, and the client could not start the script
        // without it.
        chmod(path.c_str(), 0755);
        return path;
    };
    const std::string ok = fake("ok.sh", WireWriter()
                                             .token(code::kTextStart)
                                             .token(code::kTextLast)
                                             .string("a\r\r\nb\r\n")
                                             .token(code::kStatus)
                                             .string("Entering tavel: f")
                                             .token(code::kDone)
                                             .bytes());
    const std::string bad =
        fake("bad.sh", WireWriter()
                           .token(code::kTextStart)
                           .token(code::kTextLast)
                           .string("Can not find object \nin CommandLine line: 1\nq")
                           .token(code::kDone)
                           .bytes());
    FILE* f = std::fopen((dir + "/s.zbl").c_str(), "w");
    std::fputs("x = 1\n", f);
    std::fclose(f);

    CliRun r = RunCli({"--engine", ok, "s.zbl"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The carriage returns are dropped, also the doubled one, and the status text in the same
    // stream is held back; it takes -v, below, to show it on standard error.
    EXPECT_EQ(r.out, "a\nb\n");
    EXPECT_EQ(r.err, "");
    r = RunCli({"-v", "--engine", ok, "s.zbl"}, dir);
    EXPECT_NE(r.err.find("Entering tavel: f"), std::string::npos);
    r = RunCli({"--engine", bad, "s.zbl"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The client puts the name of the script file where the engine said CommandLine and ends the
    // message with a line feed. Standard output stays empty, so a caller can tell results from
    // errors.
    EXPECT_EQ(r.err, "Can not find object \nin s.zbl line: 1\nq\n");
    // Status 2 stands for a run that could not take place (no engine, no script file, an unknown
    // option), apart from status 1 for an error the engine reported in the script.
    EXPECT_EQ(RunCli({"--engine", dir + "/missing", "s.zbl"}, dir).status, 2);
    EXPECT_EQ(RunCli({"--engine", ok, "nosuch.zbl"}, dir).status, 2);
    EXPECT_EQ(RunCli({"--bogus"}, dir).status, 2);
}

}  // namespace client

}  // namespace
