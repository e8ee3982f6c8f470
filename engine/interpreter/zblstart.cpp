#include "zblstart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "diagnostic.h"
#include "membudget.h"
#include "parser.h"
#include "proccall.h"
#include "runswitches.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "xstring.h"
#include "z4proc.h"

namespace zbl {

namespace {

// The interpreter's own data commands (see DataCommands), used until the
// engine program installs the real ones: each answers as for a name that is
// not defined, and reads everything the client sends with the request, so
// that the stream stays in step.

// 10017: a variable as text. Undefined: the bare string "\n_END_DATA_\n".
void SendDataToClient(ZJprotocol& p, const char* name) {
    WriteDiagnosticF("pSD %s\n", name);
    p.sendStringParameter("\n_END_DATA_\n");
}

// 10027: a variable as floats. Undefined: the token 8 and eight zero extents.
void SendDoubleToClient(ZJprotocol& p, const char* name) {
    WriteDiagnosticF("pSD %s\n", name);
    p.sendLongParameter(8);
    for (int i = 0; i < 8; ++i) p.sendLongParameter(0);
}

// 10018: text data to store under the name; nothing goes back.
void GetDataFromClient(ZJprotocol& p, const char*) {
    p.getStringParameter();
}

// 10028: extents and floats to store under the name. All three arrays are
// read; with nowhere to store them the answer is "not stored".
void GetDoubleFromClient(ZJprotocol& p, const char*) {
    zbllong n = 0;
    const auto failed = [&p] { return p.transport().state() != SocketIO::kOk; };
    p.getLong(n);
    if (failed()) return;
    p.getLong(n);
    if (failed()) return;
    p.getFloat(n);
    if (failed()) return;
    p.sendCommand(zjcmd::kNotStored);
}

// Output still waiting in the protocol's buffer when the process ends; then
// the text releases that an interrupt put off.
void FlushProtocolAtExit() {
    if (protocol != nullptr) protocol->transport().flush();
    ReleaseDeferredTextsAtExit();
}

DataCommands dataCommands{&SendDataToClient, &GetDataFromClient, &SendDoubleToClient,
                          &GetDoubleFromClient};

}  // namespace

void SetDataCommands(const DataCommands& commands) {
    dataCommands.sendData = commands.sendData ? commands.sendData : &SendDataToClient;
    dataCommands.getData = commands.getData ? commands.getData : &GetDataFromClient;
    dataCommands.sendDouble = commands.sendDouble ? commands.sendDouble : &SendDoubleToClient;
    dataCommands.getDouble = commands.getDouble ? commands.getDouble : &GetDoubleFromClient;
}

int ServeCommands(ZJprotocol& p) {
    SocketIO& io = p.transport();
    int emptyTexts = 0;
    for (;;) {
        p.settleOwedAnswers();
        // The answer and the completion go out first; then the releases of
        // large text blocks and procedure objects that an interrupt put off
        // are done, before the next request is read. An interrupt that
        // arrives meanwhile is treated as one that arrives while the engine
        // waits: dropped.
        io.flush();
        idleInputDescriptor.store(io.inputDescriptor(), std::memory_order_relaxed);
        AnswerWritten();
        ReleaseKeptObjects();
        idleInputDescriptor.store(-1, std::memory_order_relaxed);
        // Waiting for the client costs no CPU time: the engine is as ready
        // for an interrupt as at a question of the flag.
        NoteStopQuestion();
        // An interrupt that arrives before the next command is read is
        // dropped; one that arrives once it is read stops it.
        io.awaitCommand(&interruptFlag);
        zbllong code = p.getCommand();
        if (io.atEnd()) return 0;
        switch (code) {
            case zjcmd::kEnd:
                WriteDiagnostic("): End of SingleServer session. Good bye ... \n");
                return 0;
            case zjcmd::kScript: {
                DropHeldInterrupt();  // the last statement before finished its change
                std::string text;
                const int read = p.readScriptText(text);
                if (read < 0) return 0;
                if (read == 0) {
                    RefuseScriptText();
                    p.sendCommand(zjcmd::kDone);
                    io.flush();
                    continue;
                }
                if (text.empty()) {
                    if (++emptyTexts <= kEmptyTextRetries) {
                        WriteDiagnostic("): Error by read from stdin. Retry ... \n");
                        continue;
                    }
                    WriteDiagnostic("): stdin Connection lost. Exit ... \n");
                    return 0;
                }
                emptyTexts = 0;
                parse(std::move(text));
                ScriptEnds();
                p.sendCommand(zjcmd::kDone);
                io.flush();
                continue;
            }
            case zjcmd::kSendData:
            case zjcmd::kGetData:
            case zjcmd::kSendDouble:
            case zjcmd::kGetDouble: {
                // A failed transport gives no name: then nothing is called.
                std::unique_ptr<char[]> name = p.getStringParameter();
                if (!name) continue;
                if (code == zjcmd::kSendData) dataCommands.sendData(p, name.get());
                if (code == zjcmd::kGetData) dataCommands.getData(p, name.get());
                if (code == zjcmd::kSendDouble) dataCommands.sendDouble(p, name.get());
                if (code == zjcmd::kGetDouble) dataCommands.getDouble(p, name.get());
                continue;
            }
            default:
                WriteDiagnosticF("): Unknown command: %d\n", static_cast<int>(code));
                return 0;
        }
    }
}

void StartZorbel(const std::vector<std::string>& words) {
    z4ignorebrokenpipe();
    protocol = new ZJprotocol(0, 1);
    protocol->transport().setBatching(true);
    std::atexit(FlushProtocolAtExit);
    InstallProtocolHooks(protocol);
    if (std::find(words.begin(), words.end(), kErrorMarksWord) != words.end())
        InstallErrorMarks(protocol);
    int code = ServeCommands(*protocol);
    protocol->transport().closeDescriptor();
    InstallErrorMarks(nullptr);
    InstallProtocolHooks(nullptr);
    delete protocol;
    protocol = nullptr;
    std::exit(code);
}

}  // namespace zbl
