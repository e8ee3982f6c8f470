// Script text through the scanner, the parsers and the commands, with a
// limit of CPU time per text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_engine.h"
#include "parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zblfuzz::StartEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    zblfuzz::LimitInput(300);
    zbl::parse(text.c_str());
    zblfuzz::ForgetVariables();
    return 0;
}
