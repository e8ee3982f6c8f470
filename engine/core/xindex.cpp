/*
 * Checks a shape's extents, recording a refusal in the global error, and writes them out for
 * diagnosis.
 */
#include "xindex.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "diagnostic.h"
#include "zblerror.h"

namespace zbl {

bool ZblIndex::checksize(const char* op) const {
    bool ok = count_ <= kMaxElements;
    // Two negative extents multiply to a positive count (-2 x -3 gives 6), so signs are tested per
    // extent.
    for (int i = 0; i < kDims; ++i)
        if (ext_[i] < 0) ok = false;
    if (ok) return true;
    std::string text = op ? op : "";
    text += " : dimension too big";
    globalError.Set(kErrTooBig, text.c_str());
    return false;
}

void ZblIndex::dump() const {
    for (int i = 0; i < kDims; ++i) WriteDiagnosticF("%" PRId32 " ", ext_[i]);
    WriteDiagnostic("\n");
}

}  // namespace zbl
