/*
 * Wraps dlopen, dlsym and dlclose behind null checks. Loading and releasing each hold a
 * Z4StdoutAside across the call; symbol lookup runs without one. The guard switches a process-wide
 * descriptor, so other threads' output is diverted meanwhile too.
 */
#include "z4dll.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace zbl {

Z4StdoutAside::Z4StdoutAside() {
    // Bytes buffered earlier must leave before descriptor 1 is switched, or they would come out on
    // standard error.
    std::fflush(stdout);
    // The copy is numbered 3 or higher, so it never fills the place of a closed standard
    // descriptor.
    saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (saved_ < 0) return;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) return;
    // Without a standard error the writes are dropped.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && ::dup2(null, STDOUT_FILENO) >= 0) {
        ::close(null);
        return;
    }
    if (null >= 0) ::close(null);
    ::close(saved_);
    // Standard output was never switched here, so the destructor must have nothing to put back.
    saved_ = -1;
}

Z4StdoutAside::~Z4StdoutAside() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

Z4Module z4loadlibrary(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    const Z4StdoutAside aside;
    // dlopen searches the system's library paths for a name without "/".
    if (std::strchr(path, '/') == nullptr) {
        const std::string local = std::string("./") + path;
        return ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

Z4Proc z4getprocaddress(Z4Module module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    ::dlerror();
    void* address = ::dlsym(module, name);
    if (address == nullptr) return nullptr;
    // POSIX guarantees that a symbol's address converts to a function pointer.
    Z4Proc proc;
    static_assert(sizeof proc == sizeof address);
    std::memcpy(&proc, &address, sizeof proc);
    return proc;
}

bool z4freelibrary(Z4Module module) {
    if (module == nullptr) return false;
    const Z4StdoutAside aside;
    // The result is computed before aside is destroyed, so the library's destructors still write
    // to the diverted output.
    return ::dlclose(module) == 0;
}

}  // namespace zbl
