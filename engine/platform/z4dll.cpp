#include "z4dll.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace zbl {

Z4Module z4loadlibrary(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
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
    return ::dlclose(module) == 0;
}

}  // namespace zbl
