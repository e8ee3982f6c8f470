/*
 * Wraps POSIX calls for paths, files, dates and directory listings, turning failures into false,
 * -1, null or an empty text. A listing keeps its open directory, pattern and last name in Impl:
 * first resets that state and next advances it, closing the directory at the end. The two free
 * listing functions share one static listing, so a new z4findfirst abandons the previous one.
 */
#include "z4dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>
#include <vector>

namespace zbl {

std::string z4getcwd() {
    std::vector<char> buf(256);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        // Only a too small buffer is worth a retry; doubling from 256 bytes ends after a try with
        // 1 MiB.
        if (errno != ERANGE || buf.size() >= (std::size_t{1} << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool z4exists(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a missing target counts as absent.
    return path != nullptr && ::stat(path, &st) == 0;
}

bool z4isreadablefile(const char* path) {
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::access(path, R_OK) == 0;
}

bool z4isdir(const char* path) {
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool z4iswritablefile(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    struct stat st;
    if (::stat(path, &st) == 0) return !S_ISDIR(st.st_mode) && ::access(path, W_OK) == 0;
    // Other errors, such as a denied search of a parent directory, do not show that the entry is
    // absent.
    if (errno != ENOENT) return false;
    // Absent: the directory that would hold it must exist and be writable.
    // Built in one step from the path's view: GCC 12 warns (-Wrestrict,
    // wrongly) where a literal is assigned over a string that held the path.
    const std::string_view whole(path);
    const std::size_t slash = whole.find_last_of('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current directory.
    const std::string dir = slash == std::string_view::npos ? std::string(".")
                            : slash == 0                    ? std::string("/")
                                                            : std::string(whole.substr(0, slash));
    // Creating an entry needs search permission on the directory as well as write permission.
    return z4isdir(dir.c_str()) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

int z4unlink(const char* path) {
    return path != nullptr && ::unlink(path) == 0 ? 0 : -1;
}

int z4mkdir(const char* path) {
    return path != nullptr && ::mkdir(path, 0700) == 0 ? 0 : -1;
}

void z4date(int* day, int* month, int* year) {
    std::time_t now = std::time(nullptr);
    struct tm tmv {};
    ::gmtime_r(&now, &tmv);
    if (day) *day = tmv.tm_mday;
    // struct tm counts months from 0 and years from 1900. Null outputs are skipped.
    if (month) *month = tmv.tm_mon + 1;
    if (year) *year = tmv.tm_year + 1900;
}

bool z4matchpattern(std::string_view name, std::string_view pattern) {
    std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return name == pattern;
    std::string_view prefix = pattern.substr(0, star);
    std::string_view suffix = pattern.substr(star + 1);
    // The lengths are tested one by one, so prefix and suffix may overlap: "aba" matches "ab*ba".
    if (name.size() < prefix.size() || name.size() < suffix.size()) return false;
    return name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix;
}

struct Z4DirListing::Impl {
    DIR* dir = nullptr;
    std::string pattern;
    std::string name;

    void close() {
        if (dir != nullptr) ::closedir(dir);
        // Clearing the pointer makes a repeated close harmless and lets next return null
        // afterwards.
        dir = nullptr;
        pattern.clear();
    }
};

Z4DirListing::Z4DirListing() : impl_(std::make_unique<Impl>()) {}

Z4DirListing::~Z4DirListing() {
    impl_->close();
}

const char* Z4DirListing::first(const char* dir, const char* pattern) {
    impl_->close();
    if (dir == nullptr || pattern == nullptr) return nullptr;
    impl_->dir = ::opendir(dir);
    if (impl_->dir == nullptr) return nullptr;
    // Set after close(), which clears the pattern, and before next(), which filters by it.
    impl_->pattern = pattern;
    return next();
}

const char* Z4DirListing::next() {
    if (impl_->dir == nullptr) return nullptr;
    // readdir returns null at the end and on an error alike, so either ends the listing.
    while (struct dirent* entry = ::readdir(impl_->dir)) {
        if (z4matchpattern(entry->d_name, impl_->pattern)) {
            // Copied because a later readdir or closedir may invalidate the entry's text.
            impl_->name = entry->d_name;
            return impl_->name.c_str();
        }
    }
    impl_->close();
    return nullptr;
}

namespace {
Z4DirListing& CurrentListing() {
    // Constructed at the first call; until a listing is begun, z4findnext returns null.
    static Z4DirListing listing;
    return listing;
}
}  // namespace

const char* z4findfirst(const char* dir, const char* pattern) {
    return CurrentListing().first(dir, pattern);
}

const char* z4findnext() {
    return CurrentListing().next();
}

}  // namespace zbl
