#include "z4platform.h"

namespace zbl {

std::FILE* z4fopen(const char* name, const char* mode) { return std::fopen(name, mode); }

}  // namespace zbl
