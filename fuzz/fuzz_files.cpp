// The data file readers on arbitrary file contents: the ASCII and binary
// array readers, the delimited-table and mixed-table readers, the old array
// stream and the settings loader. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_engine.h"
#include "property.h"
#include "xascii.h"
#include "xbinary.h"
#include "xchar.h"
#include "xio.h"
#include "zblerror.h"

namespace {

void Read(std::uint8_t which) {
    static const std::string path = zblfuzz::Path("fuzz.dat");
    const char* const kFile = path.c_str();
    using namespace zbl;
    switch (which % 7) {
        case 0: {
            ZblArray<double> x;
            ReadASCIIZblArray(x, kFile, nullptr, nullptr, nullptr, nullptr);
            break;
        }
        case 1: {
            ZblArray<double> x;
            ReadXZblArray(x, kFile);
            break;
        }
        case 2: {
            ZblChar texts;
            ZblArray<zbllong> kinds;
            ReadASCIIData(kFile, " ,;\\t", &texts, &kinds, 1, which & 8 ? 1 : 0, nullptr, nullptr,
                          nullptr, nullptr);
            break;
        }
        case 3: {
            ZblChar texts;
            ZblArray<double> reals;
            ZblArray<zbllong> integers, kinds;
            ReadZblArray(kFile, texts, reals, integers, kinds);
            break;
        }
        case 4: {
            std::FILE* f = std::fopen(kFile, "rb");
            if (f == nullptr) break;
            if (ReadXHeader(f) == 401) {
                for (int i = 0; i < 16; ++i) {
                    zbllong type = 0;
                    if (std::holds_alternative<std::monostate>(ReadXArray(f, &type))) break;
                }
            }
            std::fclose(f);
            break;
        }
        case 5: {
            ZblChar x;
            x.ReadASCIIZblArray(kFile);
            break;
        }
        default: {
            Properties settings;
            settings.load(kFile);
            break;
        }
    }
}

}  // namespace

// The engine is started before the first input, so that its tables are not
// taken for what an input allocated.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zblfuzz::StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (!zblfuzz::WriteFile(zblfuzz::Path("fuzz.dat").c_str(), data + 1, size - 1)) return 0;
    Read(data[0]);
    zbl::globalError.Clear();
    return 0;
}
