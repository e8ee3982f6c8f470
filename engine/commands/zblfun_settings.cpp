#include "zblfun_settings.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "directory.h"
#include "handler.h"
#include "initxa.h"
#include "object.h"
#include "property.h"
#include "xchar.h"
#include "z4start.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The output file of the command output; null while none is open.
std::FILE* ZblOutputFile = nullptr;

void CloseOutputFile() {
    if (ZblOutputFile != nullptr) std::fclose(ZblOutputFile);
    ZblOutputFile = nullptr;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A text result in an object named "getenv" whose component is "_tmpchar".
ZblObject* GetenvResult(ZblChar* t) {
    return new ZblObject(new Component(t, "_tmpchar"), "getenv");
}

// The value of a key as getenv shows it: escaped, empty when absent.
zblstring ShownValue(const char* key) {
    const std::optional<std::string> v = property.getProperty(key);
    return zblstring(maketxtstring(v ? std::string_view(*v) : std::string_view()).c_str());
}

}  // namespace

ZblObject* setenv(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 2, "setenv: Must be 2")) return nullptr;
    const ZblChar* key = TextArg(args, 0, "setenv: first argument");
    if (key == nullptr) return nullptr;
    const ZblChar* value = TextArg(args, 1, "setenv: second argument");
    if (value == nullptr) return nullptr;
    const std::string k = Lower(TextValueOf(*key));
    std::string v = TextValueOf(*value);
    if (globalError.isSet) return nullptr;
    makefmtstring(v);
    if (!Require(PropertyFormatAccepted(k.c_str(), v.c_str()), kErrValue,
                 "setenv: format not accepted")) {
        return nullptr;
    }
    if (property.setProperty(k.c_str(), v.c_str(), 0) != 0) {
        globalError.Set(kErrInternal, "setenv: environment protected");
        return nullptr;
    }
    directoryupdate(k.c_str());
    return nullptr;
}

ZblObject* getenv(Liste<ZblObject*>* args) {
    if (ArgCount(args) == 1) {
        const ZblChar* key = TextArg(args, 0, "getenv: first argument");
        if (key == nullptr) return nullptr;
        const std::string k = Lower(TextValueOf(*key));
        if (globalError.isSet) return nullptr;
        auto* t = new ZblChar(1);
        (*t)[0] = ShownValue(k.c_str());
        return GetenvResult(t);
    }
    const zbllong n = property.length();
    auto* t = new ZblChar(n, 2);
    for (zbllong i = 0; i < n; ++i) {
        const char* name = property.propertyName(i);
        (*t)[i] = zblstring(name);
        (*t)[i + n] = ShownValue(name);
    }
    return GetenvResult(t);
}

ZblObject* logfile(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "logfile: Must be 1")) return nullptr;
    const ZblObject* a = Arg(args, 0);
    if (!Require(a->type == kObjText, kErrNotText, "logfile: first argument")) return nullptr;
    std::string name = TextValueOf(*TextOf(a));
    if (globalError.isSet) return nullptr;
    const bool hasExtension = name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0;
    if (!hasExtension) name += ".log";
    SetLogfileName(name.c_str());
    return nullptr;
}

ZblObject* outputFile(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 2, "outputFile: Must be 2")) return nullptr;
    const ZblObject* file = Arg(args, 0);
    if (!Require(file->type == kObjText, kErrNotText, "outputFile: first argument")) return nullptr;
    const ZblObject* mode = Arg(args, 1);
    if (!Require(mode->type == kObjText, kErrNotText, "outputFile: second argument")) {
        return nullptr;
    }
    const std::string f = TextValueOf(*TextOf(file));
    const std::string m = TextValueOf(*TextOf(mode));
    if (globalError.isSet) return nullptr;
    if (m != "reset" && m != "append" && m != "close") {
        globalError.Set(kErrValue, "outputFile: second argument");
        return nullptr;
    }
    if (m == "close") {
        if (ZblOutputFile == nullptr) globalWarning.Set(kWarnNoOutputFile, f.c_str());
        CloseOutputFile();
        return nullptr;
    }
    CloseOutputFile();
    ZblOutputFile = std::fopen(f.c_str(), m == "reset" ? "w" : "a");
    if (ZblOutputFile == nullptr) globalError.Set(kErrOpenFile, f.c_str());
    return nullptr;
}

}  // namespace zbl
