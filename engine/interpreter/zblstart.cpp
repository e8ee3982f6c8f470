#include "zblstart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scanner.h"
#include "tokenlist.h"
#include "z4proc.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Runs one script text. The whole text, with a line end after it, is scanned
// into one token vector before any of it runs: the words quit and bye end the
// process here. The parser comes with a later part of the engine; until then
// nothing of the text runs (and it is still answered), and an error the scan
// recorded is dropped with the vector, since no unit runs to report it.
void RunScriptText(const char* text) {
    std::string input(text);
    input += '\n';
    // As the text-mode file the text passes through, the data ends at 0x1A.
    input.resize(std::min(input.size(), input.find('\x1a')));
    ScanFromText(input);
    GlobalList whole;
    BuildTokenList(&whole, tok::kEnd);
    ScanFromText({});
    globalError.Clear();
}

// The four data commands move top-level variables between the engine and the
// client. Until the object lists exist no variable exists, so each answers
// as for a name that is not defined, and reads everything the client sends
// with the request, so that the stream stays in step.

// 10017: a variable as text. Undefined: the bare string "\n_END_DATA_\n".
void SendDataToClient(ZJprotocol& p, const char* name) {
    std::fprintf(stderr, "pSD %s\n", name);
    p.sendStringParameter("\n_END_DATA_\n");
}

// 10027: a variable as floats. Undefined: the token 8 and eight zero extents.
void SendDoubleToClient(ZJprotocol& p, const char* name) {
    std::fprintf(stderr, "pSD %s\n", name);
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
    p.getLong(n);
    p.getLong(n);
    p.getFloat(n);
    p.sendCommand(zjcmd::kNotStored);
}

}  // namespace

int ServeCommands(ZJprotocol& p) {
    SocketIO& io = p.transport();
    int emptyTexts = 0;
    for (;;) {
        zbllong code = p.getCommand();
        if (io.atEnd()) return 0;
        switch (code) {
            case zjcmd::kEnd:
                std::fputs("): End of SingleServer session. Good bye ... \n", stderr);
                return 0;
            case zjcmd::kScript: {
                std::unique_ptr<char[]> text = p.readZorbelCommands();
                if (!text) return 0;
                if (text[0] == '\0') {
                    if (++emptyTexts <= kEmptyTextRetries) {
                        std::fputs("): Error by read from stdin. Retry ... \n", stderr);
                        continue;
                    }
                    std::fputs("): stdin Connection lost. Exit ... \n", stderr);
                    return 0;
                }
                emptyTexts = 0;
                RunScriptText(text.get());
                text.reset();
                p.sendCommand(zjcmd::kDone);
                continue;
            }
            case zjcmd::kSendData:
            case zjcmd::kGetData:
            case zjcmd::kSendDouble:
            case zjcmd::kGetDouble: {
                // A failed transport gives no name: then nothing is called.
                std::unique_ptr<char[]> name = p.getStringParameter();
                if (!name) continue;
                if (code == zjcmd::kSendData) SendDataToClient(p, name.get());
                if (code == zjcmd::kGetData) GetDataFromClient(p, name.get());
                if (code == zjcmd::kSendDouble) SendDoubleToClient(p, name.get());
                if (code == zjcmd::kGetDouble) GetDoubleFromClient(p, name.get());
                continue;
            }
            default:
                std::fprintf(stderr, "): Unknown command: %d\n", static_cast<int>(code));
                return 0;
        }
    }
}

void StartZorbel(const std::vector<std::string>&) {
    z4ignorebrokenpipe();
    protocol = new ZJprotocol(0, 1);
    InstallProtocolHooks(protocol);
    int code = ServeCommands(*protocol);
    protocol->transport().closeDescriptor();
    InstallProtocolHooks(nullptr);
    delete protocol;
    protocol = nullptr;
    std::exit(code);
}

}  // namespace zbl
