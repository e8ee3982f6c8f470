#include "z4platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zbl {

namespace {

// Reading only: "r" with no '+' among the mode's flags.
bool ReadOnlyMode(const char* mode) {
    return mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

// Opens a regular file for reading. O_NONBLOCK keeps the open of a FIFO
// from waiting for a writer; it is cleared again before the stream reads.
std::FILE* OpenRegularForReading(const char* name, const char* mode) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

std::FILE* z4fopen(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    if (ReadOnlyMode(mode)) return OpenRegularForReading(name, mode);
    return std::fopen(name, mode);
}

}  // namespace zbl
