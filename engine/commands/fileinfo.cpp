#include "fileinfo.h"

#include <cstdio>

#include "binding.h"
#include "diagnostic.h"

namespace zbl {

namespace {

// The records; they live until the process ends (the register is never
// saved, so every run of the engine starts without records).
class FileRegister {
  public:
    ~FileRegister() { Clear(); }

    void Clear() {
        for (zbllong i = 0; i < list.count; ++i) delete list.data[i];
        list.count = 0;
        list.lastlength = 0;
    }

    SortedByName<FileInfo> list;
};

FileRegister& Register() {
    static FileRegister reg;
    return reg;
}

}  // namespace

int alreadyReadFile(const char* path, int reset) {
    FileRegister& reg = Register();
    if (reset == 1) {
        reg.Clear();
        return 0;
    }
    if (path == nullptr) return 0;
    FileInfo* info = GetFileInfo(reg.list, path);
    Z4FileStamp now;
    if (!z4filestamp(path, now)) {
        WriteDiagnostic("Fehler: File Status\n");
        return 0;
    }
    if (info == nullptr) {
        reg.list.haengeAn(new FileInfo{now, path});
        return 0;
    }
    if (info->stamp != now) {
        info->stamp = now;
        return 0;
    }
    return 1;
}

zbllong ReadFileCount() {
    return Register().list.count;
}

}  // namespace zbl
