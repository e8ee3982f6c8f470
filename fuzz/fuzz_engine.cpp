#include "fuzz_engine.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datax.h"
#include "function.h"
#include "globlist.h"
#include "init.h"
#include "object.h"
#include "z4start.h"

namespace zblfuzz {

namespace {

// Commands that write files, open libraries, call into them or wait on the
// terminal: left out, so that inputs change nothing outside the process.
const char* const kLeftOut[] = {"dlopen",    "dlclose",    "dlcall",    "dlcallex", "dlquery",
                                "write",     "output",     "logfile",   "library",  "setenv",
                                "readvalue", "selectitem", "slidevalue"};

bool LeftOut(const char* name) {
    for (const char* n : kLeftOut)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

void RemoveCommands() {
    zbl::zbllong kept = 0;
    for (zbl::zbllong i = 0; i < zbl::funList.count; ++i) {
        zbl::Function* f = zbl::funList.data[i];
        if (f != nullptr && LeftOut(f->name)) {
            delete f;
            continue;
        }
        zbl::funList.data[kept++] = f;
    }
    zbl::funList.count = kept;
}

std::string workDir;

void OnCpuLimit(int) {
    zbl::interruptFlag = 1;
}

// libFuzzer starts many processes (-jobs, -fork, each reproduction): each
// takes its folder with it when it ends normally. A process ended by a
// finding ends without this; tools/fuzz.sh removes what such ones leave.
void RemoveWorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

}  // namespace

void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    // The working directory stays as it is: libFuzzer reads its corpus
    // directories by relative names while it runs.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zblfuzz_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    workDir = pattern;
    std::atexit(RemoveWorkDir);
    const std::string temp = workDir + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    ::setenv("TEMP", temp.c_str(), 1);
    // A small budget: inputs that ask for more get error 1.
    const std::string ini = Path("fuzz.ini");
    WriteFile(ini.c_str(), reinterpret_cast<const unsigned char*>("maxmemory = 512\n"), 16);
    zbl::InstallDataExchange();
    zbl::InstallCommandLibrary();
    zbl::Z4Start({"-ini", ini});
    RemoveCommands();
    std::signal(SIGVTALRM, OnCpuLimit);
}

std::string Path(const char* name) {
    return workDir + "/" + name;
}

void LimitInput(int milliseconds) {
    zbl::interruptFlag = 0;
    itimerval t{};
    t.it_value.tv_sec = milliseconds / 1000;
    t.it_value.tv_usec = (milliseconds % 1000) * 1000;
    // Repeats, so that an interrupt taken by a nested run does not free the rest.
    t.it_interval = t.it_value;
    ::setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

void ForgetVariables() {
    LimitInput(0);
    zbl::globalError.Clear();
    zbl::globalWarning.Clear();
    for (zbl::Liste<zbl::ZblObject*>* list : {zbl::objList, zbl::globObjList}) {
        if (list == nullptr) continue;
        while (list->count > 0) {
            zbl::ZblObject* o = list->head->value;
            list->loesche(0);
            if (o == nullptr) continue;
            o->DelWriteProtection();
            delete o;
        }
    }
    zbl::interruptFlag = 0;
}

bool EndsTheProcess(std::string_view text) {
    // Escaped protocol bytes could hide the words, so the stuffed stream is
    // searched after dropping every escape byte as well.
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) != 0xC8) plain += c;
    for (std::string_view t : {text, std::string_view(plain)}) {
        if (t.find("quit") != std::string_view::npos || t.find("bye") != std::string_view::npos)
            return true;
    }
    return false;
}

bool WriteFile(const char* path, const unsigned char* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace zblfuzz
