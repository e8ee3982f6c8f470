// A fixture for tests that print arrays: every test starts and ends with the
// printer's settings at their built-in values (the interpreter sets them at
// start-up) and no pending error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../common/error_record_test.h"
#include "property.h"
#include "zblerror.h"

namespace zbl::testing_printer {

// What the printer writes in place of the elements past outmaxdata.
inline const std::string kNotice = "\r\nSorry, this object is too big !!\r\n";

class PrinterSettingsTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        Defaults();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        Defaults();
    }
    void Defaults() {
        Set("outheadline", "\r\nContents of %s\r\n\r\n");
        Set("outlineno", "[%*li,] ");
        Set("outlayerline", "[,,%li,%li,%li,%li,%li,%li]\r\n");
        SuiteDefaults();
        Set("outmaxdata", "2048");
    }
    // The element-format settings a suite changes, back at their built-in
    // values. Only those: a test may rely on a setting not being stored yet.
    virtual void SuiteDefaults() {}

    static void Set(const char* key, const char* value) {
        ASSERT_TRUE(property.setProperty(key, value, 0)) << key << "=" << value;
    }

    // The pending error as "code: text" (the text without the procedure
    // note), and clears it; "" when none is pending.
    static std::string TakeError() {
        if (!globalError.isSet) return "";
        std::string text = globalError.text ? globalError.text : "";
        const std::size_t nl = text.rfind('\n');
        if (nl != std::string::npos) text = text.substr(nl + 1);
        const std::string out = std::to_string(globalError.code) + ": " + text;
        globalError.Clear();
        return out;
    }
};

}  // namespace zbl::testing_printer
