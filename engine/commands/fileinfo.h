// The register of script files already run.
//
// The script loader asks it, before running a file again, whether the file
// ran before and has not changed since; only then is the run skipped. A file
// is known by the path text the loader opened it under, compared exactly, so
// one file reached by two path texts has two records.
//
// A change is any difference in the file's stamp (z4filestamp: modification
// time to the nanosecond, size, file-system entry): an edit in place, a file
// put back from an older copy and a file replaced by renaming all count, so
// an edited script is always read again.
#pragma once

#include <string>

#include "z4stat.h"
#include "zbltypes.h"

namespace zbl {

// One script file that ran: its stamp when it was last found changed, and the
// path text it was opened under.
struct FileInfo {
    Z4FileStamp stamp;
    std::string name;
};

// The sort and lookup key of a record (binding.h: SortedByName).
inline const char* SortName(const FileInfo& f) {
    return f.name.c_str();
}

// With reset 1: forgets every record and returns 0. Otherwise: 1 when path
// has a record whose stamp equals the file's current one (read before and
// unchanged), else 0; a 0 answer records the current stamp (a new record for
// a new path). A path whose status cannot be read writes
// "Fehler: File Status" to standard error, answers 0 and records nothing.
int alreadyReadFile(const char* path, int reset);

// Number of records (for tests and diagnostics).
zbllong ReadFileCount();

}  // namespace zbl
