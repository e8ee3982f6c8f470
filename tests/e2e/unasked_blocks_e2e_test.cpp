// Every block that grows with the input or the data asks the memory budget
// first: the engine's check for blocks made without asking (z4memory.h)
// finds none over the hostile table and the statement forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "grammar_calls.h"
#include "hostile_calls.h"
#include "unasked_blocks.h"

namespace {

// The hostile table: every call with every hostile value in its marked
// places, and the calls beyond the numerical table.
std::vector<std::string> HostileScripts() {
    std::vector<std::string> scripts;
    for (const char* c : zble2e::kCalls) {
        for (const char* value : zble2e::kHostile) {
            std::string call = c;
            for (std::size_t at; (at = call.find('@')) != std::string::npos;)
                call.replace(at, 1, value);
            scripts.push_back(call + "\n");
        }
    }
    for (const char* c : zble2e::kMoreCalls) scripts.push_back(std::string(c) + "\n");
    return scripts;
}

// Statement forms over data of some size (each block above the check's
// threshold), and a long script text.
std::vector<std::string> StatementForms() {
    std::string longText;
    for (int i = 0; i < 20000; ++i) longText += "s = " + std::to_string(i) + "\n";
    return {
        "a = (1:200000) / 7\n",
        "b = a\n",
        "b = a + a\n",
        "b = a[1:100000]\n",
        "b[1:100000] = a[1:100000]\n",
        "m = reshape(1:90000, 300|300)\nc = m[2:299, 3:200]\n",
        "c = paf(a, a > 3)\n",
        "l = list(a, a)\n",
        "l.b = a\n",
        "{p, q} = {a, a}\n",
        "proc(y) = twice(x)\n  y = 2 * x\nendp\nc = twice(a)\n",
        "t = string(\"%g\", 1:20000)\n",
        "a\n",
        longText,
        "; " + std::string(1 << 20, 'c') + "\n",
    };
}

TEST(UnaskedBlocksE2E, TheHostileTableMakesNoBlockWithoutAsking) {
    const auto found =
        zble2e::UnaskedBlocks(std::string(zble2e::kSetUp) + zble2e::kMoreSetUp, HostileScripts(),
                              {.files = {{zble2e::kMoreFileName, zble2e::kMoreFileText},
                                         {zble2e::kMoreScriptName, zble2e::kMoreScriptText}}});
    EXPECT_TRUE(found.empty()) << found.size() << " scripts made blocks without asking\n"
                               << zble2e::Describe(found);
}

TEST(UnaskedBlocksE2E, TheStatementFormsMakeNoBlockWithoutAsking) {
    const auto found = zble2e::UnaskedBlocks("", StatementForms());
    EXPECT_TRUE(found.empty()) << found.size() << " scripts made blocks without asking\n"
                               << zble2e::Describe(found);
}

// Every operator and statement form of the grammar table, on data of
// 60,000 elements (the table's own set-up made larger) so that each result
// is a block above the check's threshold.
TEST(UnaskedBlocksE2E, TheOperatorsAndStatementFormsMakeNoBlockWithoutAsking) {
    std::string setUp = zble2e::kGrammarSetUp;
    for (const auto& [small, large] :
         {std::pair<std::string, std::string>{"1:600, 30|20", "1:60000, 3000|20"},
          {"600:1, 30|20", "60000:1, 3000|20"},
          {"(1:30)", "(1:3000)"}}) {
        const std::size_t at = setUp.find(small);
        ASSERT_NE(at, std::string::npos) << small;
        setUp.replace(at, small.size(), large);
    }
    std::vector<std::string> scripts;
    for (const zble2e::GrammarCall& c : zble2e::kGrammarCalls)
        scripts.push_back(std::string(c.setup) + c.statement + "\n");
    const auto found = zble2e::UnaskedBlocks(setUp, scripts);
    EXPECT_TRUE(found.empty()) << found.size() << " scripts made blocks without asking\n"
                               << zble2e::Describe(found);
}

}  // namespace
