// Bytes that end a script file early: NUL and 0x1A.
//
// A script is a text. 0x1A is the end of the data in text mode (the engine
// reads its own text files so): what stands before it is the script, and a
// 0x1A with nothing but blanks after it is the old end-of-file mark, no
// fault. A NUL byte is no character of any text (the engine's script text
// would end at it without a word), so a file holding one is refused whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zblcli {

struct StrayByte {
    unsigned char byte = 0;  // 0x00 or 0x1A
    std::size_t at = 0;      // its offset in the raw file
    int line = 1;            // the file's line that holds it (from 1)
};

// The first NUL or 0x1A of a raw script that zbl must report (see above);
// nullopt when there is none (also for a 0x1A followed only by blanks).
std::optional<StrayByte> FindStrayByte(std::string_view raw);

// What zbl says about it for the file name: its line, and what of the file
// did not run.
std::string DescribeStrayByte(const StrayByte& b, const std::string& name);

}  // namespace zblcli
