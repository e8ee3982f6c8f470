// Project assertion: ZBL_ASSERT(condition) states an invariant whose break would
// corrupt data silently (a shape against its block, a list's cursor, a stack
// depth, a token position).
//
// The check is on in every build type except Release, where ZBL_NO_ASSERT is
// defined: the test builds (normal and sanitizer) and the benchmarks run with it,
// so each use must cost a compare or two, never a walk. A failed check writes
// the condition, file and line to standard error and ends the process with exit
// code 1, as every internal inconsistency of the engine does; standard output is
// left alone, since it belongs to the protocol.
#pragma once

namespace zbl {

[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line) noexcept;

// Whether this build runs the checks; a test that breaks an invariant on
// purpose skips where they are compiled out.
#ifdef ZBL_NO_ASSERT
inline constexpr bool kAssertionsOn = false;
#else
inline constexpr bool kAssertionsOn = true;
#endif

}  // namespace zbl

#ifdef ZBL_NO_ASSERT
#define ZBL_ASSERT(condition) static_cast<void>(0)
#else
#define ZBL_ASSERT(condition)                          \
    (__builtin_expect(static_cast<bool>(condition), 1) \
         ? static_cast<void>(0)                        \
         : ::zbl::AssertionFailed(#condition, __FILE__, __LINE__))
#endif
