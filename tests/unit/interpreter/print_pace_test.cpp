// The loops that send printed values to the client ask the interrupt per
// block of their work (the method of tests/unit/numerics/stop_pace_test.cpp):
// a printed text goes out in pieces of at most kStopBlock * 16 bytes, a
// printed text array line by line (a line counting one unit per 16 bytes
// and one for itself), and the print of a list asks per block of
// components as an array's print asks per block of elements. The protocol
// writes to /dev/null.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../common/error_record_test.h"
#include "../numerics/stop_pace.h"
#include "globlist.h"
#include "object.h"
#include "xprint.h"
#include "xreal.h"
#include "zblerror.h"
#include "zjprotocol.h"

namespace {

using namespace zbl;

class PrintPace : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        CreateObjectLists();
        sink_ = ::open("/dev/null", O_RDWR);
        ASSERT_GE(sink_, 0);
        p_ = std::make_unique<ZJprotocol>(sink_, sink_);
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        p_.reset();
        if (sink_ >= 0) ::close(sink_);
    }
    int sink_ = -1;
    std::unique_ptr<ZJprotocol> p_;
};

TEST_F(PrintPace, SendersAndTheListPrinterAskPerBlockOfWork) {
    constexpr std::int64_t kBytesPerQuestion = kStopBlock * 16;
    const std::string text(static_cast<std::size_t>(16 * kBytesPerQuestion), 'x');
    // Lines of 14 characters: one unit each.
    constexpr std::int64_t kLines = 16 * (kStopBlock + 1);
    std::string lines;
    for (std::int64_t k = 0; k < kLines; ++k) lines += "abcdefghijklmn\n";
    // A list of one-number components, each printed on its own.
    constexpr std::int64_t kComponents = 16 * (kStopBlock / kPrintedElementCost + 1);
    auto* list = new ZblObject("l");
    for (std::int64_t k = 0; k < kComponents; ++k) {
        auto* one = new ZblReal<double>(1);
        (*one)[0] = static_cast<double>(k);
        list->InsertComponent(list->ComponentCount(), new Component(one, "x"));
    }
    ExpectPaced({
        {"a printed text of " + std::to_string(text.size()) + " bytes",
         {{"byte sent", static_cast<std::int64_t>(text.size()), kBytesPerQuestion}},
         [&] { return QuestionsOf([&] { p_->sendPrintedText(text); }); }},
        {"a printed text array of " + std::to_string(kLines) + " lines",
         {{"line sent", kLines, kStopBlock + 1}},
         [&] { return QuestionsOf([&] { p_->sendPrintedLines(lines); }); }},
        {"a list of " + std::to_string(kComponents) + " components",
         {{"component printed", kComponents, kStopBlock / kPrintedElementCost + 1}},
         [&] {
             ZJprotocol* const saved = protocol;
             protocol = p_.get();
             const std::int64_t asked = QuestionsOf([&] { list->Print(nullptr); });
             protocol = saved;
             return asked;
         }},
    });
    EXPECT_FALSE(globalError.isSet) << globalError.text;
    delete list;
}

}  // namespace
