// The string store's deferred releases: large text blocks released after the
// interrupt was taken are kept until the engine has answered (xstring.h,
// releaseBlock), and the test switch that counts the releases meanwhile.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "membudget.h"
#include "xstring.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Blocks kept by zorbelbase on this thread and not yet released: the budget
// releases them only on the thread that kept them, the store's own.
constinit thread_local std::size_t keptHere = 0;

// True while the interrupt's error is pending: the statement is ending as
// interrupted.
bool InterruptErrorPending() {
    return globalError.isSet != 0 && globalError.code == kErrInterrupt;
}

// The test switch (ZBL_TEXT_RELEASES), and the record of the last answer
// while it waits for the next statement.
std::string recordFile;
bool interruptNoted = false;
std::uint64_t releasedAtInterrupt = 0;
bool answerRecorded = false;
std::uint64_t releasedBeforeAnswer = 0;
std::size_t keptAtAnswer = 0;

}  // namespace

bool ZblStringDatabase::FitsBudget(std::uint64_t bytes) {
    const bool outer = !askingBudget_;
    askingBudget_ = true;
    const bool fits = BlockFitsBudget(bytes);
    if (outer) askingBudget_ = false;
    return fits;
}

void ZblStringDatabase::releaseBlock(void* allocation, zblstring* elems, std::size_t n) {
    if (n >= kDeferredRelease && !draining_ && !keepNone_ && InterruptErrorPending()) {
        bool kept = true;
        try {
            deferred_.push_back(DeferredBlock{allocation, elems, n});
        } catch (const std::bad_alloc&) {
            kept = false;  // no room for the record: released at once
        }
        if (kept) {
            deferredElems_ += n;
            if (this == &zorbelbase) ++keptHere;
            return;
        }
    }
    kill(elems, n);
    ::operator delete[](allocation);
}

void ZblStringDatabase::releaseDeferred() {
    if (deferred_.empty() || draining_) return;
    draining_ = true;
    const bool errorBefore = globalError.isSet != 0;
    // In the order they were kept.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        const DeferredBlock b = deferred_[i];
        kill(b.elems, b.n);
        ::operator delete[](b.allocation);
        deferredElems_ -= b.n;
    }
    if (this == &zorbelbase) keptHere -= deferred_.size();
    deferred_.clear();
    deferred_.shrink_to_fit();
    // The tables as the releases at once leave them: every release that
    // frees a slot shrinks them already, so this changes them only where a
    // shrink was refused by the budget while the blocks were kept.
    ShrinkIfSparse();
    if (!errorBefore && globalError.isSet != 0) globalError.Clear();
    draining_ = false;
}

void ReleaseDeferredTextsForRequest() {
    if (keptHere == 0 || zorbelbase.askingBudget_) return;
    zorbelbase.releaseDeferred();
}

void ReleaseDeferredTextsAtExit() {
    zorbelbase.keepNone_ = true;
    zorbelbase.releaseDeferred();
}

void ArmTextReleaseRecord(const char* file) {
    recordFile = file != nullptr ? file : "";
}

void NoteInterruptTaken() {
    if (recordFile.empty() || interruptNoted) return;
    interruptNoted = true;
    releasedAtInterrupt = zorbelbase.releasedReferences();
}

void AnswerWritten() {
    if (!recordFile.empty()) {
        releasedBeforeAnswer =
            interruptNoted ? zorbelbase.releasedReferences() - releasedAtInterrupt : 0;
        keptAtAnswer = zorbelbase.deferredElements();
        interruptNoted = false;
        answerRecorded = true;
    }
    zorbelbase.releaseDeferred();
}

void WriteTextReleaseRecord() {
    if (recordFile.empty() || !answerRecorded) return;
    answerRecorded = false;
    if (std::FILE* f = std::fopen(recordFile.c_str(), "w")) {
        std::fprintf(f, "%llu %llu %llu\n", static_cast<unsigned long long>(releasedBeforeAnswer),
                     static_cast<unsigned long long>(keptAtAnswer),
                     static_cast<unsigned long long>(zorbelbase.numstrings()));
        std::fclose(f);
    }
}

}  // namespace zbl
