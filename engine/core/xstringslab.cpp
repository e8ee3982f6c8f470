// The string store's text memory: short texts in slabs of one size class
// each, longer ones in heap blocks of their own (the layout is described with
// the Slab record in xstring.h).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "membudget.h"
#include "xstring.h"
#include "zblassert.h"

namespace zbl {

void ZblStringDatabase::ListSlab(std::uint32_t id) {
    Slab& s = slabs_[id - 1];
    s.prev = 0;
    s.next = roomy_[s.cls];
    if (s.next != 0) slabs_[s.next - 1].prev = id;
    roomy_[s.cls] = id;
    s.listed = true;
}

void ZblStringDatabase::UnlistSlab(std::uint32_t id) {
    Slab& s = slabs_[id - 1];
    if (s.prev != 0) {
        slabs_[s.prev - 1].next = s.next;
    } else {
        roomy_[s.cls] = s.next;
    }
    if (s.next != 0) slabs_[s.next - 1].prev = s.prev;
    s.prev = s.next = 0;
    s.listed = false;
}

std::uint32_t ZblStringDatabase::NewSlab(std::size_t cls) {
    const std::size_t bytes =
        std::min(kSlabMaxBytes, kSlabMinBytes << std::min<std::uint32_t>(slabCount_[cls], 4));
    if (!BlockFitsBudget(bytes)) return 0;
    auto* base = static_cast<char*>(z4malloc(bytes));
    if (!base) return 0;
    std::uint32_t id;
    if (!spareSlabs_.empty()) {
        id = spareSlabs_.back();
        spareSlabs_.pop_back();
    } else {
        slabs_.emplace_back();
        id = static_cast<std::uint32_t>(slabs_.size());
    }
    Slab& s = slabs_[id - 1];
    s = Slab{};
    s.base = base;
    s.chunks = static_cast<std::uint32_t>(bytes / ((cls + 1) * kChunkStep));
    s.cls = static_cast<std::uint32_t>(cls);
    ++slabCount_[cls];
    ListSlab(id);
    return id;
}

char* ZblStringDatabase::AllocChunk(std::size_t cls) {
    std::uint32_t id = roomy_[cls];
    if (id == 0 && (id = NewSlab(cls)) == 0) return nullptr;
    Slab& s = slabs_[id - 1];
    const std::size_t size = (cls + 1) * kChunkStep;
    char* chunk;
    if (s.freeHead != kNoChunk) {
        chunk = s.base + std::size_t{s.freeHead} * size;
        std::memcpy(&s.freeHead, chunk + kChunkHeader, sizeof s.freeHead);
    } else {
        chunk = s.base + std::size_t{s.bump++} * size;
    }
    ++s.live;
    if (s.freeHead == kNoChunk && s.bump == s.chunks) UnlistSlab(id);
    std::memcpy(chunk, &id, sizeof id);
    return chunk + kChunkHeader;
}

char* ZblStringDatabase::AllocText(std::size_t len) {
    if (len <= kArenaMaxLength) return AllocChunk(ClassOf(len));
    return BlockFitsBudget(len + 1) ? static_cast<char*>(z4malloc(len + 1)) : nullptr;
}

void ZblStringDatabase::FreeText(const char* txt, std::size_t len) {
    if (len > kArenaMaxLength) {
        z4free(const_cast<char*>(txt));
        return;
    }
    char* chunk = const_cast<char*>(txt) - kChunkHeader;
    std::uint32_t id;
    std::memcpy(&id, chunk, sizeof id);
    Slab& s = slabs_[id - 1];
    const std::size_t size = (std::size_t{s.cls} + 1) * kChunkStep;
    const auto index = static_cast<std::uint32_t>(static_cast<std::size_t>(chunk - s.base) / size);
    std::memcpy(chunk + kChunkHeader, &s.freeHead, sizeof s.freeHead);
    s.freeHead = index;
    // A text given back twice would drop the count of a slab that still
    // holds texts to zero and release them with it.
    ZBL_ASSERT(s.live > 0);
    if (--s.live > 0) {
        if (!s.listed) ListSlab(id);
        return;
    }
    // Empty: kept (and started afresh) when it is the only slab of its class
    // with room, otherwise given back.
    const bool alone = s.listed ? s.prev == 0 && s.next == 0 : roomy_[s.cls] == 0;
    if (alone) {
        s.freeHead = kNoChunk;
        s.bump = 0;
        if (!s.listed) ListSlab(id);
        return;
    }
    if (s.listed) UnlistSlab(id);
    --slabCount_[s.cls];
    z4free(s.base);
    s = Slab{};
    spareSlabs_.push_back(id);
}

}  // namespace zbl
