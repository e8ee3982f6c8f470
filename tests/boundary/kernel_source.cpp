// A numerical kernel as the numerics library compiles it: every header of the
// numerics library and the kernel base is included (the build forces them in
// with -include), with exactly that library's include paths and definitions.
//
// Compiled as it stands it must succeed: the headers compile alone, and no
// header of the array core or above can even be found. Compiled with
// KERNEL_NAMES_ENGINE_STATE it must fail: nothing in view declares the
// engine's error record, so a kernel cannot reach it.
#include <cstdint>

#if __has_include("zblerror.h") || __has_include("xnumber.h") || __has_include("xarray.h")
#error an engine header is in the include path of the numerical kernels
#endif
#if __has_include("xnan.h") || __has_include("property.h") || __has_include("object.h")
#error an engine header is in the include path of the numerical kernels
#endif

namespace {

// What a kernel legitimately uses: the product kernel, the zero test, the
// stop test, the worker pool, the checked cast.
[[maybe_unused]] zbl::KernelStatus Kernel(const double* a, double* c, std::int64_t n, double zero,
                                          zbl::StopTest stop) {
    zbl::MatMulKernel(a, a, c, n, n, n);
    if (stop()) return zbl::kStopped;
    zbl::RunParallel(1, zbl::MaxWorkerThreads(), [](int) {});
#ifdef KERNEL_NAMES_ENGINE_STATE
    zbl::globalError.Set(1, "a kernel records an engine error");
#endif
    return zbl::KernelStatus(zbl::IsZeroWithin(c[0], zero) ? 0 : zbl::DoubleToLong(c[0]));
}

}  // namespace
