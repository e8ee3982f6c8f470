/*
 * Fills a file stamp from a single stat call, so that its time, size and file-system identity are
 * taken together, converted to the stamp's fixed-width fields.
 */
#include "z4stat.h"

#include <sys/stat.h>

namespace zbl {

bool z4filestamp(const char* path, Z4FileStamp& out) {
    if (path == nullptr) return false;
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    out.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

}  // namespace zbl
