#include "datax.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "diagnostic.h"
#include "globlist.h"
#include "initxa.h"
#include "object.h"
#include "xblock.h"
#include "xindex.h"
#include "z4textfile.h"
#include "zblerror.h"
#include "zblstart.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

// Name of the one component of an object whose contents the client replaced.
constexpr const char* kReplacedComponentName = "_tmpc";

// Longest "%f" text of a double: 309 integer digits, sign, point, 6 decimals.
constexpr std::size_t kNumberBuffer = 400;

// The default numeric array of the global variable of that name, or null when
// there is no such variable or its default component is not numeric.
const ZblReal<double>* NumericVariable(const char* name) {
    const ZblObject* obj = GetZblObject(globObjList, name);
    return obj != nullptr ? obj->defaultDouble : nullptr;
}

// True when the array has a block and every extent is at least 1.
bool HasElements(const ZblReal<double>& a) {
    if (!a.hasdata() || a.shape().toobig()) return false;
    const zbllong* ext = a.shape().extents();
    for (int d = 0; d < ZblIndex::kDims; ++d)
        if (ext[d] < 1) return false;
    return true;
}

// Appends v as "%f" formats it; the special values as the engine prints them.
void AppendFixed(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
    } else if (std::isinf(v)) {
        out += v > 0 ? "Inf" : "-Inf";
    } else {
        char buf[kNumberBuffer];
        // to_chars with a precision writes what printf("%.6f") writes.
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        out.append(buf, res.ec == std::errc() ? res.ptr : buf);
    }
}

// Gives the array to the object of that name in the current frame's list,
// which then holds nothing else; a new object is appended when there is none.
void StoreUnderName(std::unique_ptr<ZblReal<double>> a, const char* name) {
    if (objList == nullptr) CreateObjectLists();
    if (ZblObject* obj = GetZblObject(objList, name)) {
        // The object keeps its identity, name, id and flags, so that the
        // bindings that point to it stay valid.
        obj->DeleteComponents();
        obj->InsertComponent(0, new Component(a.release(), kReplacedComponentName));
    } else {
        objList->fuegeEin(new ZblObject(a.release(), name), objList->count);
    }
}

// The parser of ParseMatrixText, over text that is already decoded.
std::unique_ptr<ZblReal<double>> ParseDecoded(const char* data, std::size_t n, const char* what) {
    const std::string label = what != nullptr ? what : "";
    std::vector<double> values;           // row after row
    std::vector<std::int64_t> rowLength;  // values of each row that has any
    std::int64_t longest = 0;

    std::size_t pos = 0;
    while (pos < n) {
        const void* lf = std::memchr(data + pos, '\n', n - pos);
        const std::size_t end = lf != nullptr ? static_cast<const char*>(lf) - data : n;
        std::int64_t count = 0;
        std::size_t i = pos;
        while (i < end) {
            if (data[i] == ' ' || data[i] == '\t') {
                ++i;
                continue;
            }
            const std::size_t start = i;
            for (; i < end && data[i] != ' ' && data[i] != '\t'; ++i) {
                const unsigned char c = static_cast<unsigned char>(data[i]);
                if (c < 0x20 || c > 0x7E) {
                    globalError.Set(
                        kErrStream,
                        ("Cannot read data for " + label + " : strange character(s)").c_str());
                    return nullptr;
                }
            }
            values.push_back(z4atof(std::string_view(data + start, i - start)));
            ++count;
        }
        if (static_cast<std::int64_t>(values.size()) > kMaxElements) {
            globalError.Set(kErrTooBig, ("Data holds too many values : " + label).c_str());
            return nullptr;
        }
        if (count > 0) {
            rowLength.push_back(count);
            longest = std::max(longest, count);
        }
        pos = end + 1;
    }

    const std::int64_t rows = static_cast<std::int64_t>(rowLength.size());
    if (rows == 0) {
        globalError.Set(kErrStream, ("No data found: " + label).c_str());
        return nullptr;
    }
    // Both factors are at most the element limit: the product fits 64 bits.
    if (rows > kMaxElements || rows * longest > kMaxElements) {
        globalError.Set(kErrTooBig, ("Data holds too many values : " + label).c_str());
        return nullptr;
    }
    auto a = std::make_unique<ZblReal<double>>(
        ZblIndex(static_cast<zbllong>(rows), static_cast<zbllong>(longest)));
    double* out = a->getptr();
    if (out == nullptr) return nullptr;  // the array recorded why
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const double* in = values.data();
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t len = rowLength[static_cast<std::size_t>(r)];
        double* row = out + r;
        for (std::int64_t c = 0; c < len; ++c) row[c * rows] = in[c];
        for (std::int64_t c = len; c < longest; ++c) row[c * rows] = missing;
        in += len;
    }
    return a;
}

}  // namespace

// ---- text and float forms ----------------------------------------------------

bool FormatMatrixText(const ZblReal<double>& a, const std::function<void(std::string_view)>& sink) {
    if (!HasElements(a)) return false;
    const zbllong* ext = a.shape().extents();
    const std::int64_t rows = ext[0], cols = ext[1];
    const std::int64_t layerSize = rows * cols;
    const std::int64_t layers = a.shape().total64() / layerSize;
    const double* data = a.getptr();

    // A row goes out in pieces of kMaxTextPiece bytes as it grows, and the
    // rest with its line feed, so that a long row never needs a long buffer.
    std::string pending;
    pending.reserve(kMaxTextPiece + kNumberBuffer);
    auto flush = [&](bool lineEnd) {
        std::size_t at = 0;
        for (; pending.size() - at >= kMaxTextPiece; at += kMaxTextPiece)
            sink(std::string_view(pending).substr(at, kMaxTextPiece));
        if (lineEnd && at < pending.size()) {
            sink(std::string_view(pending).substr(at));
            at = pending.size();
        }
        pending.erase(0, at);
    };
    for (std::int64_t k = 0; k < layers; ++k) {
        const double* layer = data + k * layerSize;
        for (std::int64_t r = 0; r < rows; ++r) {
            for (std::int64_t c = 0; c < cols; ++c) {
                AppendFixed(pending, layer[r + c * rows]);
                pending += c + 1 < cols ? ' ' : '\n';
                if (pending.size() >= kMaxTextPiece) flush(false);
            }
            flush(true);
        }
    }
    return true;
}

std::unique_ptr<ZblReal<double>> ParseMatrixText(std::string_view text, const char* what) {
    std::string data(text);
    data.resize(z4textdecode(data.data(), data.size()));
    return ParseDecoded(data.data(), data.size(), what);
}

float NearestFloat(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    const double mag = std::fabs(v);
    if (mag <= static_cast<double>(FLT_MAX)) return static_cast<float>(v);
    // Half a unit in the last place above the largest float (2^128 - 2^103):
    // round-to-nearest-even takes this midpoint and everything beyond it to
    // infinity, everything below it to the largest float.
    constexpr double kOverflow = 0x1.ffffffp127;
    const float r = mag < kOverflow ? FLT_MAX : std::numeric_limits<float>::infinity();
    return v < 0 ? -r : r;
}

// ---- the four requests -------------------------------------------------------

void SendVariableAsText(ZJprotocol& p, const char* name) {
    if (name == nullptr) return;
    WriteDiagnosticF("pSD %s\n", name);
    const ZblReal<double>* a = NumericVariable(name);
    // Only a text with elements is sent as one: an empty reply would be the
    // bare 10014, which the client cannot tell from the start of something
    // else.
    if (a == nullptr || !HasElements(*a)) {
        p.sendStringParameter(kEndDataMarker);
        return;
    }
    FormatMatrixText(*a, [&p](std::string_view piece) { p.collectString(piece); });
    WriteDiagnosticF("written %s\n", name);
    p.sendCollectedString();
}

void SendVariableAsFloats(ZJprotocol& p, const char* name) {
    if (name == nullptr) return;
    WriteDiagnosticF("pSD %s\n", name);
    p.sendLongParameter(kMaxExchangeDims);
    const ZblReal<double>* a = NumericVariable(name);
    // The floats are a copy of the whole variable: asked of the budget
    // before anything is sent; refused, the answer is that of no variable.
    std::unique_ptr<float[]> block(a != nullptr && HasElements(*a) ? TryNewBlock<float>(a->size())
                                                                   : nullptr);
    if (block == nullptr) {
        for (zbllong d = 0; d < kMaxExchangeDims; ++d) p.sendLongParameter(0);
        return;
    }
    const zbllong* ext = a->shape().extents();
    for (int d = 0; d < ZblIndex::kDims; ++d) p.sendLongParameter(ext[d]);
    const zbllong n = a->size();
    const double* src = a->getptr();
    for (zbllong i = 0; i < n; ++i) block[i] = NearestFloat(src[i]);
    p.sendFloat(block.get(), n);
}

void StoreTextFromClient(ZJprotocol& p, const char* name) {
    if (name == nullptr) return;
    std::unique_ptr<char[]> text = p.getStringParameter();
    // Nothing arrived: the transport has failed and the loop ends.
    if (!text) return;
    // The received block is ours: it is decoded in place.
    const std::size_t len = z4textdecode(text.get(), std::strlen(text.get()));
    std::unique_ptr<ZblReal<double>> a = ParseDecoded(text.get(), len, name);
    text.reset();
    if (!a) {
        // The error stays recorded; the name is still defined, as one
        // missing value.
        a = std::make_unique<ZblReal<double>>(ZblIndex());
        a->getptr()[0] = std::numeric_limits<double>::quiet_NaN();
    }
    StoreUnderName(std::move(a), name);
}

void StoreFloatsFromClient(ZJprotocol& p, const char* name) {
    if (name == nullptr) return;
    // All three arrays are read before the request is judged, so that a
    // refused request leaves the stream in step. When the transport has
    // failed nothing more is read or sent; an empty array is a complete frame
    // and only makes the request refused.
    zbllong dimCount = 0, extentCount = 0, valueCount = 0;
    const auto failed = [&p] { return p.transport().state() != SocketIO::kOk; };
    const std::unique_ptr<zbllong[]> dims = p.getLong(dimCount);
    if (failed()) return;
    const std::unique_ptr<zbllong[]> extents = p.getLong(extentCount);
    if (failed()) return;
    const std::unique_ptr<float[]> values = p.getFloat(valueCount);
    if (failed()) return;

    // Only a full eight-dimensional shape whose every extent is positive, and
    // exactly as many values as it counts, is stored.
    const zbllong k = dims && extents && values ? dims[0] : 0;
    bool ok = k == kMaxExchangeDims && extentCount >= k;
    ZblIndex shape;
    std::int64_t n = 1;
    for (zbllong i = 0; ok && i < k; ++i) {
        const zbllong e = extents[i];
        n *= e;
        ok = e >= 1 && n <= kMaxElements;
        shape.setdim(static_cast<unsigned>(i), e);
    }
    ok = ok && valueCount == n;
    std::unique_ptr<ZblReal<double>> a;
    if (ok) {
        a = std::make_unique<ZblReal<double>>(shape);
        ok = a->hasdata();
    }
    if (!ok) {
        p.sendCommand(zjcmd::kNotStored);
        return;
    }
    double* out = a->getptr();
    const float* in = values.get();
    for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<double>(in[i]);
    StoreUnderName(std::move(a), name);
    p.sendCommand(zjcmd::kStored);
}

// ---- the command loop's data exchange ----------------------------------------

void InstallDataExchange() {
    SetDataCommands({.sendData = &SendVariableAsText,
                     .getData = &StoreTextFromClient,
                     .sendDouble = &SendVariableAsFloats,
                     .getDouble = &StoreFloatsFromClient});
}

}  // namespace zbl
