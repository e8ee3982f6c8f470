/*
 * Keeps one function-local static state, constructed on the first call and returned by reference.
 */
#include "enginerandom.h"

namespace zbl {

RandomState& EngineRandom() {
    static RandomState state;
    return state;
}

}  // namespace zbl
