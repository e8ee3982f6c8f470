#include "z4tmp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zbl {

Z4CreateResult z4createexclusive(const char* path) {
    if (path == nullptr || *path == '\0') return Z4CreateResult::kFailed;
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EEXIST ? Z4CreateResult::kExists : Z4CreateResult::kFailed;
    ::close(fd);
    return Z4CreateResult::kCreated;
}

}  // namespace zbl
