/*
 * Creates files exclusively, so that an existing entry is never opened or truncated.
 * z4createexclusive tells a taken name apart from other failures, which lets a caller try another
 * name, while z4fcreate does its own retrying and hands back a stream that the caller must close.
 */
#include "z4tmp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

std::string z4systemtempdir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

std::vector<std::string> z4systemtempdirs() {
    std::vector<std::string> dirs;
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0') dirs.emplace_back(dir);
    if (dirs.empty() || dirs.front() != "/tmp") dirs.emplace_back("/tmp");
    return dirs;
}

std::FILE* z4fcreate(const char* path) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    // The temporary name lies in path's directory, so the rename never
    // crosses file systems; pid and a counter make collisions rare, and a
    // collision only tries the next name.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = std::string(path) + ".tmp" + std::to_string(::getpid()) + "_" +
                                 std::to_string(counter++);
        int fd;
        do {
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // Only a taken name leads to another try; any other error ends the call with the errno
            // that open set.
            if (errno == EEXIST) continue;
            return nullptr;
        }
        // The open descriptor stays with the file through the rename, so what is written later
        // lands under path. From here on path holds an empty file, before the caller has written
        // anything.
        if (::rename(temp.c_str(), path) != 0) {
            // close and unlink may change errno, and the caller must see why the rename failed.
            const int saved = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = saved;
            return nullptr;
        }
        std::FILE* f = ::fdopen(fd, "wb");
        if (f == nullptr) ::close(fd);
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace zbl
