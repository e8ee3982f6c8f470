/*
 * Loads external libraries and calls functions in them through one process-wide table whose slot
 * index is the handle. Opening by name fills the lowest free slot and lets its new Dll search for
 * the file and load it; opening by handle goes back to the same Dll. A call resolves its handle,
 * or scans for a library exporting the function when the handle is negative, remembers the slot in
 * lastused_, then looks the function up and casts it to the form called. A Dll must be loaded
 * before its lookup finds anything.
 */
#include "dlllist.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "directory.h"
#include "filesearch.h"

namespace zbl {

Dlllist z4dlllist(16);

namespace {

// One call form per buffer count: int f(double*, ..., double*).
template <std::size_t... I>
int CallWith(Z4Proc proc, double** bufs, std::index_sequence<I...>) {
    using Form = int (*)(decltype((void)I, static_cast<double*>(nullptr))...);
    // The cast fixes the signature: for I = 0, 1, 2 the call is proc(bufs[0], bufs[1], bufs[2]),
    // so the called function must take exactly that many double pointers.
    return reinterpret_cast<Form>(proc)(bufs[I]...);
}

using DoubleCaller = int (*)(Z4Proc, double**);

template <std::size_t... N>
constexpr std::array<DoubleCaller, sizeof...(N)> MakeDoubleCallers(std::index_sequence<N...>) {
    return {[](Z4Proc proc, double** bufs) {
        return CallWith(proc, bufs, std::make_index_sequence<N>{});
    }...};
}

constexpr auto kDoubleCallers =
    MakeDoubleCallers(std::make_index_sequence<kMaxDoubleBuffers + 1>{});

// The decorations tried after the plain name, in order.
constexpr std::pair<const char*, const char*> kDecorations[] = {
    {"_", ""}, {"", "_"}, {"_", "_"}, {"__", ""}, {"", "__"},
};

}  // namespace

int CallDoubleForm(Z4Proc proc, int n, double** bufs) {
    // The table has entries 0 to 15, so n must be checked before it becomes an unsigned index,
    // where -1 would turn into a huge one.
    if (n < 0 || n > kMaxDoubleBuffers) return -2;
    return kDoubleCallers[static_cast<std::size_t>(n)](proc, bufs);
}

// ---- Dll ---------------------------------------------------------------------

Dll::~Dll() {
    if (loaded_) z4freelibrary(module_);
}

int Dll::open(const char* name) {
    name_ = name != nullptr ? name : "";
    count_ = 0;
    return open();
}

int Dll::open() {
    if (loaded_) {
        // The module stays what it is: the same file is loaded once more.
        Z4Module again = z4loadlibrary(location_.c_str());
        if (again == nullptr) return 2;
        // A different module handle means the stored path no longer leads to the loaded module;
        // the new load is undone and count_ keeps its value.
        if (again != module_) {
            z4freelibrary(again);
            return 2;
        }
        ++count_;
        return 0;
    }
    std::optional<std::string> path = openfile(kKindDll, name_.c_str(), "r");
    if (!path) return 1;
    location_ = std::move(*path);
    Z4Module module = z4loadlibrary(location_.c_str());
    if (module == nullptr) return 2;
    module_ = module;
    loaded_ = true;
    ++count_;
    return 0;
}

int Dll::close() {
    --count_;
    if (count_ > 0) return 1;
    // Closing an entry whose count is 0 gives -1 here; putting it back to 0 lets the next
    // successful open count from 1.
    if (count_ < 0) {
        count_ = 0;
        return 0;
    }
    if (!loaded_) return 0;
    if (!z4freelibrary(module_)) return -1;
    loaded_ = false;
    location_.clear();
    return 0;
}

Z4Proc Dll::lookup(const char* fname) const {
    if (!loaded_ || fname == nullptr) return nullptr;
    const std::size_t length = std::strlen(fname);
    if (length > kMaxFunctionName) return nullptr;
    if (Z4Proc p = z4getprocaddress(module_, fname)) return p;
    std::string formed;
    for (const auto& [before, after] : kDecorations) {
        formed.assign(before);
        formed.append(fname, length);
        formed.append(after);
        if (Z4Proc p = z4getprocaddress(module_, formed.c_str())) return p;
    }
    return nullptr;
}

int Dll::call(const char* fname, int n, double** bufs) const {
    Z4Proc p = lookup(fname);
    if (p == nullptr) return -1;
    if (n > kMaxDoubleBuffers) return -2;
    // Lives until the call's result has been computed, so it spans the whole external call.
    const Z4StdoutAside aside;
    return CallDoubleForm(p, n, bufs);
}

int Dll::callex(const char* fname, int n, int* types, void** ptrs) const {
    Z4Proc p = lookup(fname);
    if (p == nullptr) return -1;
    using Form = int (*)(int, int*, void**);
    const Z4StdoutAside aside;
    return reinterpret_cast<Form>(p)(n, types, ptrs);
}

// ---- Dlllist -----------------------------------------------------------------

Dlllist::Dlllist(int n) : slots_(static_cast<std::size_t>(n > 0 ? n : 1)) {}

Dlllist::~Dlllist() = default;

Dll* Dlllist::slot(zbllong h) const {
    if (h < 0 || h >= size()) return nullptr;
    return slots_[static_cast<std::size_t>(h)].get();
}

const Dll* Dlllist::entry(zbllong h) const {
    return slot(h);
}

zbllong Dlllist::gethandle(const char* name) const {
    if (name == nullptr) return -1;
    for (zbllong h = 0; h < size(); ++h) {
        const Dll* d = slot(h);
        if (d != nullptr && d->name() == name) return h;
    }
    return -1;
}

zbllong Dlllist::open(const char* name) {
    zbllong h = 0;
    while (h < size() && slot(h) != nullptr) ++h;
    if (h == size()) {
        // Doubling must keep handles within 32 bits: from 16 slots the size can reach 1073741824,
        // which exceeds INT32_MAX / 2 (1073741823), and growth stops there.
        if (size() > INT32_MAX / 2) return -3;
        try {
            slots_.resize(slots_.size() * 2);
        } catch (const std::bad_alloc&) {
            return -3;
        }
    }
    // Taken after the resize, which may move the elements; h, the old size, is then the first new
    // slot, 16 when 16 slots were full.
    auto& place = slots_[static_cast<std::size_t>(h)];
    place = std::make_unique<Dll>();
    switch (place->open(name)) {
        case 0:
            return h;
        case 1:
            return -1;
        default:
            return -2;
    }
}

int Dlllist::open(zbllong h) {
    Dll* d = slot(h);
    return d != nullptr ? d->open() : -1;
}

int Dlllist::close(zbllong h) {
    Dll* d = slot(h);
    if (d == nullptr) return -1;
    d->close();
    return 0;
}

int Dlllist::close() {
    for (auto& d : slots_) {
        if (d == nullptr) continue;
        // A count of 3 returns 1, 1, 0. A refused release returns -1 with the count at 0, and the
        // next pass returns 0, so the loop ends.
        while (d->close() != 0) {
        }
    }
    return 0;
}

std::vector<std::string> Dlllist::getname() const {
    std::vector<std::string> out;
    out.reserve(slots_.size());
    for (const auto& d : slots_) out.push_back(d != nullptr ? d->name() : std::string());
    return out;
}

std::vector<std::string> Dlllist::getlocation() const {
    std::vector<std::string> out;
    out.reserve(slots_.size());
    for (const auto& d : slots_) out.push_back(d != nullptr ? d->location() : std::string());
    return out;
}

std::vector<zbllong> Dlllist::getcount() const {
    std::vector<zbllong> out;
    out.reserve(slots_.size());
    for (const auto& d : slots_) out.push_back(d != nullptr ? d->count() : -1);
    return out;
}

zbllong Dlllist::ByName(const char* fname) {
    if (lastused_ >= 0) {
        const Dll* d = slot(lastused_);
        if (d == nullptr) {
            lastused_ = -1;
        } else if (d->lookup(fname) != nullptr) {
            return lastused_;
        }
    }
    for (zbllong h = 0; h < size(); ++h) {
        const Dll* d = slot(h);
        if (d != nullptr && d->lookup(fname) != nullptr) return h;
    }
    return -1;
}

int Dlllist::call(zbllong h, const char* fname, int n, double** bufs) {
    // Without a match h becomes -1, slot(-1) is null and the call ends with -3 before lastused_ is
    // set below.
    if (h < 0) h = ByName(fname);
    const Dll* d = slot(h);
    if (d == nullptr) return -3;
    // Set before the function is looked up, so a handle given explicitly becomes the last used one
    // even when its library lacks fname.
    lastused_ = h;
    return d->call(fname, n, bufs);
}

int Dlllist::callex(zbllong h, const char* fname, int n, int* types, void** ptrs) {
    if (h < 0) h = ByName(fname);
    const Dll* d = slot(h);
    if (d == nullptr) return -3;
    lastused_ = h;
    return d->callex(fname, n, types, ptrs);
}

}  // namespace zbl
