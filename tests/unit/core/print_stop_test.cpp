// The printers ask the interrupt as they write (the method of
// tests/unit/numerics/stop_pace_test.cpp): with the element limit raised, a
// print of n elements asks once more than kStopBlock / kPrintedElementCost
// elements were written since the last question, in a column as within one
// long row, for every kind of element. An interrupt ends the print where it
// stands with error 4000 and no closing notice.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "../numerics/stop_pace.h"
#include "otxtstream.h"
#include "printer_settings.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xmask.h"
#include "xprint.h"
#include "xreal.h"
#include "xtime.h"
#include "zblcatalog.h"
#include "zblerror.h"

using namespace zbl;
using zbl::testing_printer::kNotice;
using zbl::testing_printer::PrinterSettingsTest;

namespace {

class PrintStop : public PrinterSettingsTest {
  protected:
    void SuiteDefaults() override {
        Set("outputformat", "% 8.5g");
        Set("outputstringformat", "%s");
    }
};

// Elements written between two questions at most.
constexpr std::int64_t kPerQuestion = kStopBlock / kPrintedElementCost + 1;
constexpr zbllong kElements = 16 * kStopBlock / kPrintedElementCost;

// The row of a print of n elements: print(out) writes them into out.
PacedKernel PrintRow(const std::string& what, std::int64_t n,
                     std::function<void(Zblostream&)> print) {
    return {what + ", " + std::to_string(n) + " elements",
            {{"element written", n, kPerQuestion}},
            [n, print] {
                Zblostream out;
                const std::int64_t asked = QuestionsOf([&] { print(out); });
                EXPECT_FALSE(globalError.isSet) << globalError.text;
                // Every element was written: the print is longer than n.
                EXPECT_GT(static_cast<std::int64_t>(out.len()), n);
                return asked;
            }};
}

TEST_F(PrintStop, EveryPrinterAsksPerBlockOfElementsWritten) {
    Set("outmaxdata", "100000000");
    const ZblArray<double> column{ZblIndex(kElements)}, row{ZblIndex(1, kElements)};
    const ZblArray<zbllong> longs{ZblIndex(kElements)};
    ZblChar texts{ZblIndex(kElements)};
    for (zbllong k = 0; k < kElements; ++k) texts[k] = zblstring("t");
    const ZblMask masks{ZblIndex(kElements)};
    const ZblTime times{ZblIndex(kElements)};
    ExpectPaced({
        PrintRow("numbers in a column", kElements,
                 [&](Zblostream& o) { mdump(column, &o, "a", 1); }),
        PrintRow("numbers in one row", kElements, [&](Zblostream& o) { mdump(row, &o, "a", 1); }),
        PrintRow("integers", kElements, [&](Zblostream& o) { mdump(longs, &o, "a", 1); }),
        PrintRow("texts", kElements, [&](Zblostream& o) { texts.mdump("%s", &o, "a", 1); }),
        PrintRow("masks", kElements, [&](Zblostream& o) { masks.mdump(nullptr, &o, "a", 1); }),
        PrintRow("times", kElements, [&](Zblostream& o) { times.mdump(nullptr, &o, "a", 1); }),
    });
}

// Raises the interrupt at the first question of the flag.
void RaiseAtQuestion() noexcept {
    RaiseInterrupt();
}

TEST_F(PrintStop, AnInterruptEndsThePrintWithoutTheNotice) {
    Set("outmaxdata", "100000000");
    const ZblArray<double> column{ZblIndex(kElements)};
    Zblostream whole;
    mdump(column, &whole, "a", 1);
    ASSERT_FALSE(globalError.isSet);

    Zblostream cut;
    const StopQuestionHook saved = stopQuestionHook.exchange(&RaiseAtQuestion);
    mdump(column, &cut, "a", 1);
    stopQuestionHook.store(saved);
    ASSERT_TRUE(globalError.isSet);
    EXPECT_EQ(globalError.code, kErrInterrupt);
    globalError.Clear();
    EXPECT_FALSE(InterruptPending());
    // The elements before the first question, a prefix of the whole print.
    const std::string printed(cut.ptr(), cut.len()), all(whole.ptr(), whole.len());
    EXPECT_LT(printed.size(), all.size() / 8);
    EXPECT_EQ(all.compare(0, printed.size(), printed), 0);
    EXPECT_EQ(printed.find(kNotice), std::string::npos);
}

}  // namespace
