/*
 * Reads and changes the interpreter's settings store, names the log file and opens or closes a
 * single output file shared by the whole process. Each handler checks its arguments through
 * CommandArgs, turns them into its own strings and then acts, so a refused argument changes
 * nothing. Errors travel through globalError, not through the return value: a null result may mean
 * success or refusal, and getenv alone returns an object.
 */
#include "zblfun_settings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "directory.h"
#include "handler.h"
#include "initxa.h"
#include "object.h"
#include "property.h"
#include "xchar.h"
#include "xctype.h"
#include "z4start.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The output file of the command output; null while none is open.
std::FILE* ZblOutputFile = nullptr;

// May be called with no file open. Resetting the pointer keeps a later call from closing the same
// stream twice.
void CloseOutputFile() {
    if (ZblOutputFile != nullptr) std::fclose(ZblOutputFile);
    ZblOutputFile = nullptr;
}

// A text result in an object named "getenv" whose component is "_tmpchar".
ZblObject* GetenvResult(std::unique_ptr<ZblChar> t) {
    // The array stays owned by t until the component exists, so a throwing allocation still frees
    // it. Without the release it would be freed twice or left dangling.
    auto* c = new Component(t.get(), "_tmpchar");
    t.release();
    return new ZblObject(c, "getenv");
}

// The value of a key as getenv shows it: escaped, empty when absent.
zblstring ShownValue(const char* key) {
    const std::optional<std::string> v = property.getProperty(key);
    // An absent key and a key with an empty value give the same text, so a script cannot tell them
    // apart here.
    return zblstring(maketxtstring(v ? std::string_view(*v) : std::string_view()).c_str());
}

// The text of element 0 of an argument whose type must be exactly text (one
// text component): nullopt after recording 1012 with the argument message.
std::optional<std::string> PlainText(CommandArgs& args, int i) {
    const ZblObject* a = args[i];
    // The null test has to come first, because the type is read through the pointer.
    if (!Require(a != nullptr && a->type == kObjText, kErrNotText, args.ArgMessage(i).c_str())) {
        return std::nullopt;
    }
    std::string text = TextValueOf(*TextOf(a));
    if (globalError.isSet) return std::nullopt;
    return text;
}

}  // namespace

ZblObject* setenv(Liste<ZblObject*>* list) {
    CommandArgs args(list, "setenv");
    if (!args.Count(2)) return nullptr;
    const ZblChar* key = args.Text(0);
    if (key == nullptr) return nullptr;
    const ZblChar* value = args.Text(1);
    if (value == nullptr) return nullptr;
    const std::string k = LowerAscii(TextValueOf(*key));
    std::string v = TextValueOf(*value);
    if (globalError.isSet) return nullptr;
    // Changes v in place, so the format check and the store below both see the unescaped value:
    // the four characters a, \, t, b become three, with a tab in the middle.
    makefmtstring(v);
    // Runs before the store is touched, so a refused format leaves the old value in force.
    if (!args.Require(PropertyFormatAccepted(k.c_str(), v.c_str()), kErrValue,
                      "format not accepted")) {
        return nullptr;
    }
    if (!property.setProperty(k.c_str(), v.c_str(), 0)) {
        args.Fail(kErrInternal, "environment protected");
        return nullptr;
    }
    // Gets just the key, so it has to follow the successful store of the new value.
    directoryupdate(k.c_str());
    return nullptr;
}

ZblObject* getenv(Liste<ZblObject*>* list) {
    CommandArgs args(list, "getenv");
    if (args.count() == 1) {
        const ZblChar* key = args.Text(0);
        if (key == nullptr) return nullptr;
        const std::string k = LowerAscii(TextValueOf(*key));
        if (globalError.isSet) return nullptr;
        auto t = NewArray<ZblChar>(1);
        if (t == nullptr) return nullptr;
        (*t)[0] = ShownValue(k.c_str());
        if (globalError.isSet) return nullptr;  // a text the budget refused
        return GetenvResult(std::move(t));
    }
    const zbllong n = property.length();
    auto t = NewArray<ZblChar>(n, 2);
    if (t == nullptr) return nullptr;
    // The table is filled by columns, names first and values n places further on: with n = 3 the
    // names take elements 0 to 2 and the values 3 to 5.
    for (zbllong i = 0; i < n; ++i) {
        const char* name = property.propertyName(i);
        (*t)[i] = zblstring(name);
        (*t)[i + n] = ShownValue(name);
    }
    if (globalError.isSet) return nullptr;  // a text the budget refused
    return GetenvResult(std::move(t));
}

ZblObject* logfile(Liste<ZblObject*>* list) {
    CommandArgs args(list, "logfile");
    if (!args.Count(1)) return nullptr;
    std::optional<std::string> name = PlainText(args, 0);
    if (!name) return nullptr;
    // The length test guards the subtraction, which would wrap round for names under four
    // characters. The comparison is case-sensitive: "run" becomes "run.log" and "run.LOG" becomes
    // "run.LOG.log".
    const bool hasExtension = name->size() >= 4 && name->compare(name->size() - 4, 4, ".log") == 0;
    if (!hasExtension) *name += ".log";
    SetLogfileName(name->c_str());
    return nullptr;
}

ZblObject* outputFile(Liste<ZblObject*>* list) {
    CommandArgs args(list, "outputFile");
    if (!args.Count(2)) return nullptr;
    const std::optional<std::string> f = PlainText(args, 0);
    if (!f) return nullptr;
    const std::optional<std::string> m = PlainText(args, 1);
    if (!m) return nullptr;
    // An unknown mode is refused before anything is closed, so the current output file stays open.
    if (*m != "reset" && *m != "append" && *m != "close") {
        args.Fail(kErrValue, "second argument");
        return nullptr;
    }
    if (*m == "close") {
        // The name serves just for this warning; it is not compared with the open file, so "close"
        // ends whichever one is open.
        if (ZblOutputFile == nullptr) globalWarning.Set(kWarnNoOutputFile, f->c_str());
        CloseOutputFile();
        return nullptr;
    }
    // The previous file is closed before the new one is tried. If the opening fails, no output
    // file is left open.
    CloseOutputFile();
    ZblOutputFile = std::fopen(f->c_str(), *m == "reset" ? "w" : "a");
    if (ZblOutputFile == nullptr) globalError.Set(kErrOpenFile, f->c_str());
    return nullptr;
}

}  // namespace zbl
