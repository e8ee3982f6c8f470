// Script text through the scanner, the parsers and the commands, with a
// limit of CPU time per text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_engine.h"
#include "parser.h"

// The engine is started before the first input, so that its tables are not
// taken for what an input allocated.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zblfuzz::StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (zblfuzz::EndsTheProcess(text)) return 0;
    zblfuzz::LimitInput(300);
    zbl::parse(text.c_str());
    zblfuzz::ForgetVariables();
    return 0;
}
