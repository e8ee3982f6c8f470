// The table of external libraries that scripts load and call.
//
// One process-wide table, z4dlllist. Each occupied slot holds one Dll, the
// record of one library file; the slot index is the handle that the commands
// dlopen, dlclose, dlquery, dlcall and dlcallex give out and accept. An entry
// never leaves its slot: a library that was closed, or whose first open
// failed, keeps its slot and its name, so a later open of the same name goes
// to the same entry and the same handle. The table starts with 16 free slots
// and only grows, by doubling.
//
// Search: a library file is found by its name along the dll directory lists
// (openfile, kind dll) in the order out (zbl4outdll), home (zbl4dll), sys
// (zbl4sysdll), net (zbl4netdll); names with ".." or "~" are never found.
// The out list is empty unless a script sets zbl4outdll; when it is set, a
// file of the same name placed there wins over the installed libraries, and
// dlquery shows the path that was actually loaded.
//
// Open counts: every successful open loads the module once more at the
// platform and raises the entry's count; a close lowers the count and
// releases the module when it reaches 0. While an entry is loaded, a further
// open loads the path it was loaded from (no new search), so the count never
// mixes two files.
//
// Entry points: a function f is looked up under f, _f, f_, _f_, __f and f__,
// in that order; the first exported one is used. Names longer than 253 bytes
// are never found.
//
// Calls: int f(double*, ...) with 0 to 15 buffers (Dll::call), or
// int f(int n, int* types, void** ptrs) (Dll::callex). A call by function
// name alone (handle below 0) runs the function once in the first library
// that exports it, the library used last first, then the slots upward, and
// returns its result whatever its sign.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "z4dll.h"
#include "zbltypes.h"

namespace zbl {

// The most buffers a double call passes.
inline constexpr int kMaxDoubleBuffers = 15;
// The longest function name looked up (the decorations add at most 2 bytes
// and a name buffer of 256 bytes holds the terminator).
inline constexpr std::size_t kMaxFunctionName = 253;

// One library.
class Dll {
  public:
    Dll() = default;
    // Releases the module once when the entry is loaded.
    ~Dll();
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    // Stores name, sets the count to 0, then open().
    int open(const char* name);
    // 0 loaded (count + 1); 1 no file of that name was found; 2 the file was
    // found but failed to load. A loaded entry loads its own location again.
    int open();
    // 1 still open (count above 0 after the decrement); 0 released now, or
    // was not open; -1 the platform refused the release (count stays 0, the
    // entry stays loaded).
    int close();

    // The exported entry point of fname under the name forms, or null (also
    // for an entry that is not loaded and for names that are too long).
    Z4Proc lookup(const char* fname) const;
    // The function's result; -1 no entry point; -2 more than 15 buffers
    // (nothing called).
    int call(const char* fname, int n, double** bufs) const;
    // The function's result; -1 no entry point.
    int callex(const char* fname, int n, int* types, void** ptrs) const;

    const std::string& name() const { return name_; }
    // The path loaded from; empty when there is none (never found, released).
    const std::string& location() const { return location_; }
    zbllong count() const { return count_; }
    bool loaded() const { return loaded_; }

  private:
    std::string name_;
    std::string location_;
    bool loaded_ = false;
    zbllong count_ = 0;
    Z4Module module_ = nullptr;
};

// Calls an entry point with n double buffers (0..15; larger n returns -2
// without calling).
int CallDoubleForm(Z4Proc proc, int n, double** bufs);

class Dlllist {
  public:
    explicit Dlllist(int n);
    ~Dlllist();
    Dlllist(const Dlllist&) = delete;
    Dlllist& operator=(const Dlllist&) = delete;

    zbllong size() const { return static_cast<zbllong>(slots_.size()); }
    zbllong lastused() const { return lastused_; }
    // The entry of handle h, or null (not a slot, or a free one).
    const Dll* entry(zbllong h) const;

    // The lowest slot whose entry's name equals name byte for byte, or -1.
    zbllong gethandle(const char* name) const;
    // A new entry in the lowest free slot (the table doubles when none is
    // free), opened: its handle; -1 not found; -2 not loadable; -3 the table
    // could not grow. A failed open keeps its entry in the slot.
    zbllong open(const char* name);
    // -1 for a handle that is not a slot or a free slot; else Dll::open().
    int open(zbllong h);
    // Closes entry h once; -1 for a handle that is not a slot or a free slot.
    int close(zbllong h);
    // Closes every library completely.
    int close();

    // Per slot: name, location ("" for a free slot) and count (-1 free).
    std::vector<std::string> getname() const;
    std::vector<std::string> getlocation() const;
    std::vector<zbllong> getcount() const;

    // With h >= 0: the entry's result (-3 for a handle that is not an
    // occupied slot); lastused becomes h. With h < 0: the first library that
    // exports fname, lastused first, then slots upward, is called once and
    // becomes lastused; -3 when none exports it.
    int call(zbllong h, const char* fname, int n, double** bufs);
    int callex(zbllong h, const char* fname, int n, int* types, void** ptrs);

  private:
    Dll* slot(zbllong h) const;
    // The slot that serves a call of fname by name alone, or -1.
    zbllong ByName(const char* fname);

    std::vector<std::unique_ptr<Dll>> slots_;
    zbllong lastused_ = -1;
};

// The process-wide table (16 slots at start).
extern Dlllist z4dlllist;

}  // namespace zbl
