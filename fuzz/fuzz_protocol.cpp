// The command loop fed a client byte stream: transport, script texts through
// the real scanner, parsers and commands, and the data requests.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_engine.h"
#include "socketio.h"
#include "zblstart.h"
#include "zjprotocol.h"

// The engine is started before the first input, so that its tables are not
// taken for what an input allocated.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zblfuzz::StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (zblfuzz::EndsTheProcess(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    // The stream comes from a memory file; the answers go nowhere.
    const int in = ::memfd_create("zblfuzz_in", MFD_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) std::abort();
    if (size > 0 && ::write(in, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::lseek(in, 0, SEEK_SET);
    {
        zbl::ZJprotocol p(in, out);
        p.transport().setEndOfInput(zbl::SocketIO::EndOfInput::kReport);
        zbl::InstallProtocolHooks(&p);
        zblfuzz::LimitInput(300);
        zbl::ServeCommands(p);
        zbl::InstallProtocolHooks(nullptr);
    }
    zblfuzz::ForgetVariables();
    ::close(in);
    ::close(out);
    return 0;
}
