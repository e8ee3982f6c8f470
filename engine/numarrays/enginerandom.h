// The engine's one random generator state: the array method random, the
// seeding command and the placement of nnvisu all draw from it, so that a
// seed fixes every later draw of the process.
#pragma once

#include "random.h"

namespace zbl {

// The state, as at process start until the first draw or seed.
RandomState& EngineRandom();

}  // namespace zbl
