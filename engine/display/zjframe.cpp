/*
 * Carries framed commands and named matrices between the engine and its client. The Send functions
 * write straight to a ZJprotocol, while WireBytes collects the same values in memory and hands
 * them over in one piece. A numeric matrix is converted by FloatsHearingInterrupt before
 * SendFloatMatrix runs, and a text matrix is built by PrepareTextMatrix before WireBytes::Send, so
 * an interrupt or a refused allocation shows up before the first byte leaves. GetNumericMatrix
 * works the other way and turns the client's three arrays into a matrix of doubles.
 */
#include "zjframe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "datax.h"
#include "handler.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xchar.h"
#include "membudget.h"
#include "xindex.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

constexpr const char* kNullName = "(null)";

// The token 8 and the eight extents; n receives the element count (0 when
// there is no array).
// The element count of a shape as SendExtents gives it.
std::int64_t ExtentCount(const ZblIndex* shape) {
    std::int64_t n = shape != nullptr ? 1 : 0;
    for (int d = 0; shape != nullptr && d < ZblIndex::kDims; ++d) n *= (*shape)(d);
    return n;
}

// Without a shape the product starts at 0 and stays there, so eight zeros go out and 0 is
// returned. Extents 2 3 1 1 1 1 1 1 return 6.
std::int64_t SendExtents(ZJprotocol& p, const ZblIndex* shape) {
    p.sendLongParameter(ZblIndex::kDims);
    std::int64_t n = shape != nullptr ? 1 : 0;
    for (int d = 0; d < ZblIndex::kDims; ++d) {
        const zbllong e = shape != nullptr ? (*shape)(d) : 0;
        p.sendLongParameter(e);
        n *= e;
    }
    return n;
}

}  // namespace

void BeginZorbelCommand(ZJprotocol& p, const char* name) {
    p.sendCommand(zjcmd::kFrameBegin);
    SendNonEmptyString(p, name);
}

void EndZorbelCommand(ZJprotocol& p) {
    p.sendCommand(zjcmd::kFrameEnd);
}

// values must hold as many floats as a has elements, because the count sent comes from a's extents
// alone.
void SendFloatMatrix(ZJprotocol& p, const char* name, const ZblReal<double>* a,
                     const float* values) {
    p.sendCommand(zjcmd::kNumMatrix);
    p.sendStringParameter(name != nullptr ? name : kNullName);
    const bool has = a != nullptr && a->hasdata();
    const ZblIndex shape = has ? a->getdim() : ZblIndex();
    const std::int64_t n = SendExtents(p, has ? &shape : nullptr);
    // n is a's element count, which a zbllong holds.
    if (has) p.sendFloat(values, static_cast<zbllong>(n));
    p.sendCommand(zjcmd::kNumMatrixEnd);
}

std::unique_ptr<float[]> FloatsHearingInterrupt(const ZblReal<double>& a, std::int64_t n,
                                                const char* what) {
    // Clamping to the matrix's own count keeps the loop from reading past its data when the caller
    // asks for more.
    n = a.hasdata() ? std::min(n, a.shape().total64()) : 0;
    if (n <= 0) return nullptr;
    std::unique_ptr<float[]> f(TryNewBlock<float>(n));
    if (!Require(f != nullptr, kErrNoMemory, what)) return nullptr;
    const double* src = a.getptr();
    float* dst = f.get();
    if (!BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) dst[i] = NearestFloat(src[i]);
        }))
        return nullptr;
    return f;
}

std::unique_ptr<ZblReal<double>> GetNumericMatrix(ZJprotocol& p) {
    zbllong nk = 0, ne = 0, nf = 0;
    auto kArr = p.getLong(nk);
    auto ext = p.getLong(ne);
    auto vals = p.getFloat(nf);
    // Judged only after all three reads, so a bad reply leaves no unread array to be mistaken for
    // the next answer.
    if (p.transport().state() != SocketIO::kOk || kArr == nullptr || nk < 1) return nullptr;
    const zbllong k = kArr[0];
    if (k < 0 || k > ZblIndex::kDims || ne < k || (k > 0 && ext == nullptr)) return nullptr;
    // Extents beyond the k received stay 1. With k = 2 and extents 2, 3 the matrix is 2 x 3 and n
    // is 6; with k = 0 it is a single element and one float is still required.
    zbllong e[ZblIndex::kDims] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::int64_t n = 1;
    for (zbllong i = 0; i < k; ++i) {
        if (ext[i] < 1) return nullptr;
        e[i] = ext[i];
        n *= e[i];
        // Checked after each factor, so the 64-bit product cannot overflow: 65536 x 65536 gives
        // 2^32 and is refused here.
        if (n > INT32_MAX) return nullptr;
    }
    if (nf < n || vals == nullptr) return nullptr;
    auto a = std::make_unique<ZblReal<double>>(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
    if (!a->hasdata()) return nullptr;
    for (zbllong i = 0; i < static_cast<zbllong>(n); ++i) (*a)[i] = static_cast<double>(vals[i]);
    return a;
}

void WireBytes::Token(zbllong v) {
    if (Room(4)) ZJprotocol::AppendToken(bytes_, v);
}

void WireBytes::Longs(const zbllong* v, zbllong n) {
    Token(n);
    for (zbllong i = 0; i < n; ++i) Token(v[i]);
}

void WireBytes::Double(double v) {
    Token(1);
    if (!Room(8)) return;
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    // Most significant byte first whatever the host's byte order: 1.0 goes out as 3F F0 and six
    // zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes_ += static_cast<char>(static_cast<unsigned char>(u >> shift));
}

void WireBytes::String(const char* text) {
    const std::size_t len = text != nullptr ? std::strlen(text) : 0;
    // Room for size and bytes is claimed together, so a refused growth never leaves a size without
    // its text.
    if (len == 0 || !Room(4 + len)) return;
    Token(static_cast<zbllong>(len));
    bytes_.append(text, len);
}

bool WireBytes::Room(std::size_t more) {
    if (!ok_) return false;
    if (bytes_.size() + more <= bytes_.capacity()) return true;
    // At least doubling keeps repeated small appends from copying the buffer each time: with
    // capacity 100, size 98 and 4 more bytes, 200 is asked for.
    const std::size_t want = std::max(2 * bytes_.capacity(), bytes_.size() + more);
    ok_ = Require(BlockFitsBudget(want), kErrNoMemory, noMemory_);
    if (ok_) bytes_.reserve(want);
    return ok_;
}

// Sends whatever was collected without looking at ok(), so the caller has to check that first.
void WireBytes::Send(ZJprotocol& p) const {
    if (!bytes_.empty()) p.sendPrepared(bytes_);
}

bool PrepareTextMatrix(WireBytes& w, const char* name, const ZblChar* t) {
    w.Token(zjcmd::kTextMatrix);
    w.String(name != nullptr ? name : kNullName);
    const bool has = t != nullptr && t->hasdata();
    const ZblIndex shape = has ? t->getdim() : ZblIndex();
    w.Token(ZblIndex::kDims);
    for (int d = 0; d < ZblIndex::kDims; ++d) w.Token(has ? shape(d) : 0);
    const std::int64_t n = ExtentCount(has ? &shape : nullptr);
    const bool done = BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) w.TextElement((*t)[static_cast<zbllong>(i)]);
    });
    w.Token(zjcmd::kTextMatrixEnd);
    // After an interrupt or a refused growth w holds an incomplete matrix, which the caller must
    // not send.
    return done && w.ok();
}

void SendNonEmptyString(ZJprotocol& p, const char* text) {
    p.sendStringParameter(text != nullptr && *text != '\0' ? text : " ");
}

void SendTextElement(ZJprotocol& p, const zblstring& s) {
    SendNonEmptyString(p, TextOrEmpty(s));
}

const char* TextOrEmpty(const zblstring& s) {
    return s.zblisnull() ? "" : s.tocstr();
}

void SendLongs(ZJprotocol& p, const zbllong* v, zbllong n) {
    p.sendLong(v, n);
}

}  // namespace zbl
