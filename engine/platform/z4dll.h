// Dynamic libraries: loading a library file by its path, looking up an
// exported function and releasing one load.
//
// The platform counts the loads of a library: loading the same file again
// gives the same module and one more load, and a module stays in memory until
// every load has been released. A path is always taken as a file path: a name
// without a separator is read relative to the current directory, never looked
// up along the system's library paths.
//
// A library's code runs with the process's standard output set aside: its
// constructors while z4loadlibrary loads it, its destructors while
// z4freelibrary releases it, and every function the caller runs under a
// Z4StdoutAside. What it writes there goes to standard error, so nothing but
// the engine's own bytes reaches the channel on standard output.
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

// While one lives, standard output (descriptor 1 and the C stream stdout)
// goes to standard error; the destructor flushes what was written meanwhile
// and puts standard output back. May be nested.
class Z4StdoutAside {
  public:
    Z4StdoutAside();
    ~Z4StdoutAside();
    Z4StdoutAside(const Z4StdoutAside&) = delete;
    Z4StdoutAside& operator=(const Z4StdoutAside&) = delete;

  private:
    int saved_ = -1;  // the descriptor standard output was, while set aside
};

}  // namespace zbl
