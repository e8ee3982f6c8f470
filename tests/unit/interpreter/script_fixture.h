// Fixture for tests that run script text in process: the engine's tables
// and hooks installed once, a fresh top-level frame of variables per test,
// commands of the test's own added to the command table and removed again,
// and the error texts that the outermost run shows collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "actions.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "parser.h"
#include "tokenlist.h"
#include "variable.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbltest {

// Error texts shown by the outermost run.
inline std::vector<std::string> shown;
inline void CaptureShown(const char* text) {
    shown.emplace_back(text);
}

class ScriptFixture : public zbl_test::ErrorRecordTest {
  protected:
    // runner: what runs a procedure while the fixture is set up.
    explicit ScriptFixture(zbl::MacroRunner runner) : runner_(runner) {}

    static void SetUpTestSuite() {
        static const bool once = [] {
            zbl::InitializeErrorList();
            zbl::InitializeZblArray();
            return true;
        }();
        (void)once;
    }

    void SetUp() override {
        using namespace zbl;
        ErrorRecordTest::SetUp();
        InstallTokenListHooks();
        CreateObjectLists();
        InstallVariableAccess();
        InstallFunctionAccess();
        InstallMacroAccess();
        savedObjs_ = objList;
        objList = &frame_;
        savedRunner_ = macroRunner;
        macroRunner = runner_;
        sendStringHook = CaptureShown;
        shown.clear();
    }

    // Deletes the frame's variables, the test's commands and every procedure,
    // and restores the hooks.
    void TearDown() override {
        using namespace zbl;
        ErrorRecordTest::TearDown();
        while (frame_.count > 0) {
            ZblObject* o = frame_.head->value;
            frame_.loesche(0);
            o->DelWriteProtection();
            delete o;
        }
        objList = savedObjs_;
        zbllong kept = 0;
        for (zbllong i = 0; i < funList.count; ++i) {
            bool own = false;
            for (Function* f : functions_) own = own || funList.data[i] == f;
            if (!own) funList.data[kept++] = funList.data[i];
        }
        funList.count = kept;
        for (Function* f : functions_) delete f;
        functions_.clear();
        while (macList.count > 0) delete macList.data[--macList.count];
        macList.lastlength = 0;
        macroRunner = savedRunner_;
        sendStringHook = nullptr;
    }

    // Adds a command for the duration of the test.
    void AddFunction(const char* name, zbl::FunctionHandler handler, zbl::ArgPassing flag) {
        auto* f = new zbl::Function(name, handler, flag);
        functions_.push_back(f);
        zbl::funList.haengeAn(f);
        zbl::qsortlist(zbl::funList, 0, zbl::funList.count - 1);
    }

    // Runs script text at top level; the error texts it showed, joined.
    static std::string Run(const std::string& text) {
        shown.clear();
        zbl::parse(text.c_str());
        std::string errors;
        for (const std::string& s : shown) errors += s;
        return errors;
    }

    zbl::Liste<zbl::ZblObject*> frame_;

  private:
    zbl::MacroRunner runner_;
    zbl::Liste<zbl::ZblObject*>* savedObjs_ = nullptr;
    zbl::MacroRunner savedRunner_ = nullptr;
    std::vector<zbl::Function*> functions_;
};

}  // namespace zbltest
