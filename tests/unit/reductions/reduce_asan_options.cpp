// Options of the address sanitizer for the reduction tests: a block above
// 1 GiB is refused (a nothrow allocation gives null), the limit that the
// out-of-memory tests otherwise set on the address space.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}
#endif
