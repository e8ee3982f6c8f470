// Platform layer: stand-ins for the interfaces the engine was designed
// against. Everything here has the z4 prefix; nothing else in the engine
// calls POSIX directly where a wrapper exists.
#pragma once

#include <cstdio>

namespace zbl {

// Opens a file. A mode without 'b' is text mode: reading goes through
// z4textread, which drops a CR before LF and stops at the first 0x1A.
//
// A file opened for reading only (mode "r" or "rb") must be a regular file:
// scripts, data and settings are files of bounded size. Devices, pipes,
// FIFOs and sockets (/dev/zero, /dev/stdin, /proc/self/fd/0, ...) are
// refused with null and errno EINVAL, and opening them never blocks: the
// engine's own protocol channel can never be read as a file.
std::FILE* z4fopen(const char* name, const char* mode);

}  // namespace zbl
