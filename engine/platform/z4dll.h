// Dynamic libraries: loading a library file by its path, looking up an
// exported function and releasing one load.
//
// The platform counts the loads of a library: loading the same file again
// gives the same module and one more load, and a module stays in memory until
// every load has been released. A path is always taken as a file path: a name
// without a separator is read relative to the current directory, never looked
// up along the system's library paths.
#pragma once

namespace zbl {

// A loaded library; null means none.
using Z4Module = void*;

// An exported function's address, to be converted to the function's own
// pointer type before it is called.
using Z4Proc = void (*)();

// Loads the library file at path. Returns the module, or null when the file
// cannot be loaded (not a library, unresolved symbols, no access).
Z4Module z4loadlibrary(const char* path);

// The address of the function exported under exactly that name, or null.
Z4Proc z4getprocaddress(Z4Module module, const char* name);

// Releases one load of the module. Returns false when the platform refused
// (the module is then unchanged).
bool z4freelibrary(Z4Module module);

}  // namespace zbl
