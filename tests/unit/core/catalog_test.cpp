/*
 * Checks the warning and error catalogues that InitializeErrorList and InitializeZblArray fill
 * against two tables of codes and texts. The catalogues belong to the process-wide records
 * globalWarning and globalError, so each test begins with RegisterOnce, which registers at most
 * once and lets a test run alone or after the others. Entries turns a record's linked list into a
 * vector of pointers, from which the tests compare content, order and identity. The last test goes
 * on to the texts built from the entries: it puts its own function into sendStringHook and reads
 * what ShowError sends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

using namespace zbl;

namespace {

// The value also serves as the index into lastPos in EntriesMatchThePublishedTables, so the two
// names must stay 0 and 1.
enum Rec { W, E };

// Rows are written as aggregates. Those that leave out the last field get false and are compared
// in full; only code 24 sets it.
struct Row {
    zbllong code;
    Rec record;
    const char* text;
    bool prefixOnly = false;  // the text continues with a contact address
};

// The published catalogues, one row per entry in registration order.
const std::vector<Row> kInterpreter = {
    {10000, W, "Warning"},
    {10001, W, "No convergence"},
    {10002, W, "Warning in tavel"},
    {10003, W, "dynamic library opened again"},
    {10004, W, "dynamic library not found"},
    {10005, W, "no output file was open"},
    {10006, W, "ignore selection dimension by []"},
    {10007, W, "free not allowed inside of procedures"},
    {800, E, "Invalid character"},
    {900, E, "if"},
    {901, E, "else"},
    {902, E, "endif"},
    {903, E, "while"},
    {904, E, "endo"},
    {905, E, "repeat"},
    {906, E, "until"},
    {907, E, "switch"},
    {908, E, "case"},
    {909, E, "default"},
    {910, E, "break"},
    {911, E, "endsw"},
    {912, E, "proc"},
    {913, E, "endp"},
    {914, E, "'/*'"},
    {915, E, "'*/'"},
    {1001, E, "Wrong number of arguments"},
    {1003, E, "Wrong dimension"},
    {1004, E, "Can not open file"},
    {1005, E, "Can not find object"},
    {1006, E, "Can not find tavel"},
    {1007, E, "Error"},
    {1014, E, "Wrong value"},
    {1015, E, "Empty Object "},
    {1010, E, "Wrong argument type"},
    {1011, E, "Wrong argument type\nMust be numeric"},
    {1012, E, "Wrong argument type\nMust be text"},
    {1013, E, "Wrong argument type\n Must be plot"},
    {1016, E, "Wrong argument type\n Must be mask"},
    {1017, E, "Wrong argument type\n Must be time"},
    {2001, E, "Unknown variable"},
    {2002, E, "Unknown function"},
    {2003, E, "Syntax Error"},
    {2004, E, "Error in assignment"},
    {2005, E, "Error in selection"},
    {2006, E, "Component not found"},
    {2007, E, "Variable end with ."},
    {2008, E, "Unknown reference"},
    {2009, E, "Wrong number of arguments"},
    {2010, E, "Missing return argument"},
    {2011, E, "Internal Error"},
    {2012, E, "Runtime Error"},
    {2013, E, " "},
    {2014, E, "No help for "},
    {2015, E, "Input Parameter Error"},
    {2016, E, "Output Parameter Error"},
    {2017, E, "Equal name for I/O parameter"},
    {2018, E, "Type mismatch"},
    {3001, E, "Error in Nelmin"},
    {3002, E, "Error in Genar"},
    {3003, E, "Can't load DLL"},
    {3004, E, "closing DLL"},
    {3005, E, "Can't load symbol"},
    {3006, E, "Error in Simpson"},
    {3007, E, "Error in LocPol"},
    {4000, E, " ### "},
    {4001, E, "Error in tavel  "},
};

// The order of the rows counts, not the order of the codes: 27 stands before 26 because the test
// compares positions. Code 23 has no row, so an entry registered under it would break the
// comparison of sizes.
const std::vector<Row> kArray = {
    {2000, W, "Dimensions not conformable"},
    {1, E, "No memory"},
    {2, E, "Dimension too big"},
    {3, E, "Dimensions are not conformable"},
    {4, E, "No sorting dimension"},
    {5, E, "Entry number larger than dimension"},
    {6, E, "Dimension negative"},
    {7, E, "Stream bad"},
    {8, E, "Casting forbidden"},
    {9, E, "No convergence"},
    {10, E, "Range too large"},
    {11, E, "Tavel call failed"},
    {12, E, "Format wrong"},
    {13, E, "Parameter wrong"},
    {14, E, "String bad"},
    {15, E, "Array bad"},
    {16, E, "Granulation not supported"},
    {17, E, "This routine should never be used"},
    {18, E, "nn..."},
    {19, E, "Unexpected value"},
    {20, E, "Ties found"},
    {21, E, "nnr..."},
    {22, E, "Obsolete button/command"},
    {24, E, "Internal error - contact ", true},  // then an e-mail address
    {25, E, "List error"},
    {27, E, "Time error"},
    {26, E, "Fail to create a matrix with no entries"},
};

// Follows the list from its head to the null link. The result holds pointers to the entries and no
// copies, so comparing two results asks whether they are the same entries in the same order, not
// merely equal texts.
std::vector<const ZblError*> Entries(const ZblGlobalError& rec) {
    std::vector<const ZblError*> out;
    for (auto* node = rec.catalogue.head; node != nullptr; node = node->next)
        out.push_back(node->value);
    return out;
}

// Registers both catalogues once for this process; later calls are what the
// tests below examine.
void RegisterOnce() {
    // The flag keeps a later test from calling InitializeErrorList again, which would print its
    // message about a repeated call.
    static bool done = false;
    if (done) return;
    done = true;
    // Whatever registration prints is captured and dropped. The capture has to be ended before a
    // test starts its own, since googletest allows only one capture of a stream at a time.
    testing::internal::CaptureStderr();
    InitializeErrorList();
    InitializeZblArray();
    testing::internal::GetCapturedStderr();
}

}  // namespace

// Every row must occur exactly once in its own record and not at all in the other one. The sizes
// compared at the end catch the opposite case, an entry that has no row.
TEST(Catalog, EntriesMatchThePublishedTables) {
    RegisterOnce();
    const std::vector<const ZblError*> warnings = Entries(globalWarning);
    const std::vector<const ZblError*> errors = Entries(globalError);
    std::size_t expectWarnings = 0, expectErrors = 0;

    // The positions start afresh for each table, so the test fixes the order within one
    // registering function but not which of the two functions ran first.
    for (const std::vector<Row>* table : {&kInterpreter, &kArray}) {
        // Position of the previous row's entry in each record's catalogue:
        // rows of one function are registered in table order.
        std::ptrdiff_t lastPos[2] = {-1, -1};
        for (const Row& row : *table) {
            const std::vector<const ZblError*>& list = row.record == W ? warnings : errors;
            const std::vector<const ZblError*>& other = row.record == W ? errors : warnings;
            (row.record == W ? expectWarnings : expectErrors)++;
            int found = 0;
            std::ptrdiff_t pos = -1;
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (list[k]->code == row.code) {
                    ++found;
                    pos = static_cast<std::ptrdiff_t>(k);
                }
            }
            for (const ZblError* e : other) EXPECT_NE(e->code, row.code) << "wrong record";
            // This has to stop the test: with no match pos is still -1, and the next line would
            // index the list with it.
            ASSERT_EQ(found, 1) << "code " << row.code;
            const std::string text = list[pos]->text;
            if (row.prefixOnly) {
                EXPECT_EQ(text.rfind(row.text, 0), 0u) << "code " << row.code;
                EXPECT_NE(text.find('@'), std::string::npos) << "code " << row.code;
            } else {
                EXPECT_EQ(text, row.text) << "code " << row.code;
            }
            // Positions must rise even where codes fall: 1010 follows 1015 in the table, so its
            // entry must lie further back in the list. The first row of each record passes against
            // -1.
            EXPECT_GT(pos, lastPos[row.record]) << "order of code " << row.code;
            lastPos[row.record] = pos;
        }
    }
    EXPECT_EQ(warnings.size(), expectWarnings);
    EXPECT_EQ(errors.size(), expectErrors);
}

// The two functions answer a repeated call differently: InitializeZblArray stays silent,
// InitializeErrorList prints one line. In both cases the lists must still consist of the same
// entries, compared by pointer.
TEST(Catalog, SecondRegistrationChangesNothing) {
    RegisterOnce();
    const std::vector<const ZblError*> warnings = Entries(globalWarning);
    const std::vector<const ZblError*> errors = Entries(globalError);
    testing::internal::CaptureStderr();
    InitializeZblArray();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    InitializeErrorList();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR:  InitializeErrorList already called. Ignored!\n");
    EXPECT_EQ(Entries(globalWarning), warnings);
    EXPECT_EQ(Entries(globalError), errors);
}

namespace {
// Lives outside the test because the function put into the hook is a lambda without captures and
// can reach only such variables.
std::vector<std::string> shown;
}

TEST(Catalog, ShownTexts) {
    RegisterOnce();
    SendStringHook savedSend = sendStringHook;
    sendStringHook = [](const char* t) { shown.emplace_back(t); };
    struct Case {
        zbllong code;
        const char* shown;
    };
    // A shown text is the catalogue text, a space, a line break, the place and the message. The
    // entry of 2013 is itself one space, so its text begins with two; " ### " of 4000 likewise
    // ends in two. Without an entry the added space is missing as well, and the text begins with
    // the line break.
    const Case cases[] = {
        {1007, "Error \nin CommandLine line: 0\nmsg"},
        {2013, "  \nin CommandLine line: 0\nmsg"},
        {4000, " ###  \nin CommandLine line: 0\nmsg"},
        {1013, "Wrong argument type\n Must be plot \nin CommandLine line: 0\nmsg"},
        {26, "Fail to create a matrix with no entries \nin CommandLine line: 0\nmsg"},
        // 2000 is a warning code: an error 2000 finds no entry.
        {2000, "\nin CommandLine line: 0\nmsg"},
    };
    globalError.Clear();
    for (const Case& c : cases) {
        shown.clear();
        // The record is not cleared between the cases, yet each expected text holds one message
        // only, so nothing of a case may carry over into the next.
        globalError.Set(c.code, "msg");
        globalError.ShowError();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.shown) << "code " << c.code;
    }
    sendStringHook = savedSend;

    // A warning 2000 begins with its catalogue text; the command "warning"
    // raises 10002.
    globalWarning.Clear();
    warnCounter = 0;
    globalWarning.Set(2000, nullptr);
    globalWarning.Set(10002, "from script");
    // Two warnings without a Clear between them are joined in one text. Each part is the catalogue
    // text, an empty line, the place, the message and a line break; the null message of 2000
    // leaves just its line break, which shows as an empty line before the second part.
    EXPECT_EQ(std::string(globalWarning.text),
              "Dimensions not conformable\n\nin CommandLine line: 0\n"
              "\nWarning in tavel\n\nin CommandLine line: 0\nfrom script\n");
    globalWarning.Clear();
    warnCounter = 0;
}
