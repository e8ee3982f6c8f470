#include "runswitches.h"

namespace zbl {

std::string zbl4parsefile;
int docheck = 1;

}  // namespace zbl
