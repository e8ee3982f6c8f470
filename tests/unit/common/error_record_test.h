// The fixture for tests of code that records errors or warnings: the
// process-wide error record, warning record and warning count are cleared
// before and after each test, so that no test sees another's error. A fixture
// with more state to reset derives from this one and calls its SetUp and
// TearDown first.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zblerror.h"
#include "zbltypes.h"

namespace zbl_test {

class ErrorRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearErrorRecords(); }
    void TearDown() override { ClearErrorRecords(); }

    static void ClearErrorRecords() {
        zbl::globalError.Clear();
        zbl::globalWarning.Clear();
        zbl::warnCounter = 0;
    }
    // The recorded error text; empty when no error is recorded.
    static std::string ErrorText() {
        return zbl::globalError.text != nullptr ? zbl::globalError.text : "";
    }
    // Consumes the pending error: its code, or 0 when none is pending.
    static zbl::zbllong TakeErrorCode() {
        const zbl::zbllong code = zbl::globalError.isSet ? zbl::globalError.code : 0;
        zbl::globalError.Clear();
        return code;
    }
    // True when the recorded error text holds msg.
    static bool TextHas(const char* msg) {
        return zbl::globalError.text != nullptr &&
               std::strstr(zbl::globalError.text, msg) != nullptr;
    }
};

}  // namespace zbl_test
