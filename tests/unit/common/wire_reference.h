// Test-side reference of the client protocol's byte format, written from the
// wire rules and independent of the code under test (and of the client
// library): byte stuffing, big-endian 32-bit tokens, counted strings and
// counted arrays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zbltest::wire {

using Bytes = std::string;

// Byte stuffing of the transport: 0xC8 escapes itself, LF, CR and 0x1A.
inline Bytes Stuff(const Bytes& raw) {
    Bytes out;
    for (unsigned char b : raw) {
        switch (b) {
            case 0xC8:
                out += "\xC8\xC8";
                break;
            case 0x0A:
                out += "\xC8\xD2";
                break;
            case 0x0D:
                out += "\xC8\xD5";
                break;
            case 0x1A:
                out += "\xC8\xE2";
                break;
            default:
                out += static_cast<char>(b);
        }
    }
    return out;
}

// The inverse of Stuff; an escape byte at the very end throws.
inline Bytes Unstuff(const Bytes& wire) {
    Bytes out;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const unsigned char b = wire[i];
        if (b != 0xC8) {
            out += static_cast<char>(b);
            continue;
        }
        const unsigned char c = wire.at(++i);
        out += static_cast<char>(c == 0xC8 ? 0xC8 : c == 0xD2 ? 0x0A : c == 0xD5 ? 0x0D : 0x1A);
    }
    return out;
}

// One token: four bytes, most significant first.
inline Bytes Be32(std::uint32_t v) {
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

// Builder of un-stuffed request bytes.
struct Request {
    Bytes raw;
    Request& token(std::uint32_t v) {
        raw += Be32(v);
        return *this;
    }
    Request& str(const Bytes& s) {
        token(static_cast<std::uint32_t>(s.size()));
        raw += s;
        return *this;
    }
    Request& longs(const std::vector<std::int32_t>& v) {
        token(static_cast<std::uint32_t>(v.size()));
        for (std::int32_t x : v) token(static_cast<std::uint32_t>(x));
        return *this;
    }
    Request& floats(const std::vector<float>& v) {
        token(static_cast<std::uint32_t>(v.size()));
        for (float x : v) token(std::bit_cast<std::uint32_t>(x));
        return *this;
    }
};

// Reader of a stuffed answer: un-stuffs it, then takes tokens, counted
// strings and counted float arrays from the front. Reading past the end is a
// test failure and yields zero or empty values.
struct Wire {
    Bytes d;
    std::size_t pos = 0;
    explicit Wire(const Bytes& stuffed) : d(Unstuff(stuffed)) {}
    std::int32_t token() {
        EXPECT_LE(pos + 4, d.size());
        if (pos + 4 > d.size()) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(d[pos++]);
        return static_cast<std::int32_t>(v);
    }
    Bytes bytes(std::size_t n) {
        EXPECT_LE(n, d.size() - pos);
        if (n > d.size() - pos) return {};
        Bytes s = d.substr(pos, n);
        pos += n;
        return s;
    }
    Bytes str() {
        const std::int32_t n = token();
        EXPECT_GE(n, 0);
        if (n < 0) return {};
        return bytes(static_cast<std::size_t>(n));
    }
    std::vector<float> floats() {
        const std::size_t n = static_cast<std::size_t>(std::max(token(), 0));
        EXPECT_LE(n, (d.size() - pos) / 4);
        if (n > (d.size() - pos) / 4) return {};
        std::vector<float> v(n);
        for (float& x : v) x = std::bit_cast<float>(token());
        return v;
    }
    bool done() const { return pos == d.size(); }
};

}  // namespace zbltest::wire
