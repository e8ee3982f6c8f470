/*
 * Wraps Linux file calls and reports failure through an empty or absent result, without the cause.
 * The functions share no state. Each closes the folder or descriptor it opened before it returns.
 */
#include "z4system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <utility>

namespace lauvika {

std::string z4modulepath() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return "";
        // readlink cuts a long path silently, so a full buffer proves nothing: 4096 bytes in 4096
        // lead to a retry with 8192.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::vector<Z4Entry> z4listfolder(const std::string& folder) {
    std::vector<Z4Entry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* e = ::readdir(dir)) {
        Z4Entry entry{e->d_name, e->d_type == DT_DIR};
        // Some file systems leave the type unknown, and a link has its own type. stat follows the
        // link, so one to a folder counts as a directory and a dangling one does not.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            entry.directory =
                ::stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

std::optional<std::string> z4readregularfile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO with no writer would wait for one otherwise.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checking the open descriptor, not the path, ensures that the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buf[65536];
    while (content.size() < limit) {
        // Keeps content within limit: for 100000, a full first read of 65536 leaves at most 34464.
        const std::size_t want = std::min(sizeof buf, limit - content.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n > 0) {
            content.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return content;
}

}  // namespace lauvika
