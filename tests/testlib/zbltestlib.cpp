// A small library that the tests load through the external-call commands.
// Built three times: zbltest.so (variant 1), zbltest2.so (variant 2) in the
// directory dll, and a second zbltest.so (variant 3) in the directory dll2,
// so that the search order and calls by name alone can be told apart.
// Variant 4, zbltestprint.so in dll, also writes to standard output when it
// is loaded and released.
//
// Buffers of the double calls carry no length: functions that walk a buffer
// take the element count in the first element of their first buffer. The
// typed calls take a 32-bit count as item 0 where they need one.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <iostream>

#ifndef ZT_VARIANT
#define ZT_VARIANT 1
#endif

namespace {

// Writes the text to standard output in the three ways a library may: the C
// stream (kept in its buffer until a flush), the C++ stream and the
// descriptor itself.
void Chatter(const char* text) {
    std::printf("%s by printf\n", text);
    std::cout << text << " by cout" << std::endl;
    const std::string raw = std::string(text) + " by write\n";
    (void)!::write(STDOUT_FILENO, raw.data(), raw.size());
}

#if ZT_VARIANT == 4
struct LoadChatter {
    LoadChatter() { Chatter("zt loaded"); }
    ~LoadChatter() { Chatter("zt released"); }
} loadChatter;
#endif

}  // namespace

extern "C" {

// Writes to standard output and returns 3.
int zt_print(double* x) {
    Chatter("zt_print");
    x[0] = 3;
    return 3;
}

// Writes to the C stream stdout alone, without a flush, and returns 4: the
// line stays in the stream's buffer when the call ends.
int zt_printf(double* x) {
    std::printf("zt_printf by printf alone\n");
    x[0] = 4;
    return 4;
}

// The same as a typed call: returns the item count.
int zt_printex(int n, int*, void**) {
    Chatter("zt_printex");
    return n;
}

// Which build was loaded.
int zt_id(void) {
    return ZT_VARIANT;
}

int zt_seven(void) {
    return 7;
}

// Doubles the n[0] elements of x; returns n[0].
int zt_twice(double* n, double* x) {
    const int count = static_cast<int>(n[0]);
    for (int i = 0; i < count; ++i) x[i] *= 2;
    return count;
}

// Adds 1 to x[0] and returns -5: a negative result that is the function's
// own, and a count of how often the function ran.
int zt_bump(double* x) {
    x[0] += 1;
    return -5;
}

// Writes 99 into x[0], then returns -1, a code the commands read as a
// failure.
int zt_minus1(double* x) {
    x[0] = 99;
    return -1;
}

// Fifteen buffers: each b_k[0] becomes 100 * k + its old value; the result is
// the sum of the old values.
int zt_fill15(double* b1, double* b2, double* b3, double* b4, double* b5, double* b6, double* b7,
              double* b8, double* b9, double* b10, double* b11, double* b12, double* b13,
              double* b14, double* b15) {
    double* b[] = {b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    double sum = 0;
    for (int k = 0; k < 15; ++k) {
        sum += b[k][0];
        b[k][0] += 100.0 * (k + 1);
    }
    return static_cast<int>(sum);
}

// The decorated names: each is found under the plain name without its
// underscores.
int _zt_lead(void) {
    return 11;
}
int zt_trail_(void) {
    return 12;
}
int _zt_wrap_(void) {
    return 13;
}
int __zt_lead2(void) {
    return 14;
}
int zt_trail2__(void) {
    return 15;
}
// Exported both plain and decorated: the plain name wins.
int zt_both(void) {
    return 21;
}
int _zt_both(void) {
    return 22;
}

// ---- typed calls --------------------------------------------------------------

namespace {

double ReadAs(const void* p, int type, int i) {
    switch (type) {
        case 8: {
            double v;
            std::memcpy(&v, static_cast<const char*>(p) + 8 * i, 8);
            return v;
        }
        case 4: {
            float v;
            std::memcpy(&v, static_cast<const char*>(p) + 4 * i, 4);
            return v;
        }
        case -1:
            return static_cast<const std::int8_t*>(p)[i];
        case -2: {
            std::int16_t v;
            std::memcpy(&v, static_cast<const char*>(p) + 2 * i, 2);
            return v;
        }
        default: {  // -4 and -8: 32-bit integers
            std::int32_t v;
            std::memcpy(&v, static_cast<const char*>(p) + 4 * i, 4);
            return v;
        }
    }
}

void WriteAs(void* p, int type, int i, double x) {
    char* at = static_cast<char*>(p);
    switch (type) {
        case 8:
            std::memcpy(at + 8 * i, &x, 8);
            break;
        case 4: {
            const float v = static_cast<float>(x);
            std::memcpy(at + 4 * i, &v, 4);
            break;
        }
        case -1:
            at[i] = static_cast<char>(static_cast<int>(x));
            break;
        case -2: {
            const std::int16_t v = static_cast<std::int16_t>(static_cast<int>(x));
            std::memcpy(at + 2 * i, &v, 2);
            break;
        }
        default: {
            const std::int32_t v = static_cast<std::int32_t>(x);
            std::memcpy(at + 4 * i, &v, 4);
            break;
        }
    }
}

// The count of item 0 (a 32-bit integer, codes -4 and -8), or -1.
int CountOf(int n, const int* types, void** ptrs) {
    if (n != 3 || (types[0] != -4 && types[0] != -8) || types[2] != 8) return -1;
    return static_cast<const std::int32_t*>(ptrs[0])[0];
}

// Runs for a second of the process's CPU time: long enough to be
// interrupted while the library's own code runs.
void SpinASecond() {
    const std::clock_t start = std::clock();
    while (std::clock() - start < CLOCKS_PER_SEC) {
    }
}

}  // namespace

// Writes 99 into x[0], then runs a second of CPU time. Returns 1.
int zt_spin(double* x) {
    x[0] = 99;
    SpinASecond();
    return 1;
}

// Writes 99 into the first double of item 0, then runs a second of CPU
// time. Returns 1.
int zt_spinex(int n, int* types, void** ptrs) {
    if (n >= 1 && types[0] == 8) static_cast<double*>(ptrs[0])[0] = 99;
    SpinASecond();
    return 1;
}

// Items: count k (32-bit), data (any code), out (doubles). out[i] becomes
// element i of the data buffer read with its code (texts read as bytes).
// Returns 100 plus the data item's code.
int zt_read(int n, int* types, void** ptrs) {
    const int k = CountOf(n, types, ptrs);
    if (k < 0) return -7;
    double* out = static_cast<double*>(ptrs[2]);
    for (int i = 0; i < k; ++i) out[i] = ReadAs(ptrs[1], types[1], i);
    return 100 + types[1];
}

// Items as zt_read: element i of the data buffer becomes out[i], written
// with the data item's code (texts as bytes). Returns 100 plus the data
// item's code.
int zt_write(int n, int* types, void** ptrs) {
    const int k = CountOf(n, types, ptrs);
    if (k < 0) return -7;
    const double* in = static_cast<const double*>(ptrs[2]);
    for (int i = 0; i < k; ++i) WriteAs(ptrs[1], types[1], i, in[i]);
    return 100 + types[1];
}

// The last item must hold doubles, at least n: element j becomes the code of
// item j. Returns n.
int zt_types(int n, int* types, void** ptrs) {
    if (n < 1 || types[n - 1] != 8) return -7;
    double* out = static_cast<double*>(ptrs[n - 1]);
    for (int j = 0; j < n; ++j) out[j] = types[j];
    return n;
}

// Upper-cases the letters of the texts of item 0 (code -1), whose count is
// item 1's first 32-bit integer. Returns the number of letters changed.
int zt_upper(int n, int* types, void** ptrs) {
    if (n != 2 || types[0] != -1 || (types[1] != -4 && types[1] != -8)) return -7;
    const int count = static_cast<const std::int32_t*>(ptrs[1])[0];
    char* p = static_cast<char*>(ptrs[0]);
    int changed = 0;
    for (int i = 0; i < count; ++i) {
        for (; *p != '\0'; ++p) {
            if (*p >= 'a' && *p <= 'z') {
                *p = static_cast<char>(*p - 'a' + 'A');
                ++changed;
            }
        }
        ++p;
    }
    return changed;
}

// Adds 1 to the first double of item 0 and returns -2.
int zt_minus2(int n, int* types, void** ptrs) {
    if (n >= 1 && types[0] == 8) static_cast<double*>(ptrs[0])[0] += 1;
    return -2;
}

// Returns how many items it got.
int zt_count(int n, int*, void**) {
    return n;
}

}  // extern "C"
