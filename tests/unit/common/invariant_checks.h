// For death tests of ZBL_ASSERT: they break an invariant on purpose and expect
// the check to end the process. Where the checks are compiled out (Release)
// the broken state would be used instead, so such a test skips, saying why.
#pragma once

#include <gtest/gtest.h>

#include "zblassert.h"

#define ZBL_SKIP_WITHOUT_CHECKS()                                                         \
    do {                                                                                  \
        if (!::zbl::kAssertionsOn) GTEST_SKIP() << "invariant checks are off in Release"; \
    } while (0)
