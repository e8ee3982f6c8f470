#include "zblcatalog.h"

#include <cstdio>

#include "zblerror.h"
#include "zbltypes.h"

namespace zbl {

namespace {

int alreadyInvoked = 0;  // 1 once InitializeErrorList has registered
int initnec = 1;         // 1 while InitializeZblArray still has to register

enum Record { kWarning, kError };

struct Entry {
    zbllong code;
    Record record;
    const char* text;
};

// Interpreter codes, in registration order.
constexpr Entry kInterpreterEntries[] = {
    {10000, kWarning, "Warning"},
    {10001, kWarning, "No convergence"},
    {10002, kWarning, "Warning in tavel"},
    {10003, kWarning, "dynamic library opened again"},
    {10004, kWarning, "dynamic library not found"},
    {10005, kWarning, "no output file was open"},
    {10006, kWarning, "ignore selection dimension by []"},
    {10007, kWarning, "free not allowed inside of procedures"},
    {800, kError, "Invalid character"},
    // Block keywords: the block-structure check names the fault in its text.
    {900, kError, "if"},
    {901, kError, "else"},
    {902, kError, "endif"},
    {903, kError, "while"},
    {904, kError, "endo"},
    {905, kError, "repeat"},
    {906, kError, "until"},
    {907, kError, "switch"},
    {908, kError, "case"},
    {909, kError, "default"},
    {910, kError, "break"},
    {911, kError, "endsw"},
    {912, kError, "proc"},
    {913, kError, "endp"},
    {914, kError, "'/*'"},
    {915, kError, "'*/'"},
    // Argument errors.
    {1001, kError, "Wrong number of arguments"},
    {1003, kError, "Wrong dimension"},
    {1004, kError, "Can not open file"},
    {1005, kError, "Can not find object"},
    {1006, kError, "Can not find tavel"},
    {1007, kError, "Error"},
    {1014, kError, "Wrong value"},
    {1015, kError, "Empty Object "},
    {1010, kError, "Wrong argument type"},
    {1011, kError, "Wrong argument type\nMust be numeric"},
    {1012, kError, "Wrong argument type\nMust be text"},
    {1013, kError, "Wrong argument type\n Must be plot"},
    {1016, kError, "Wrong argument type\n Must be mask"},
    {1017, kError, "Wrong argument type\n Must be time"},
    // Interpreter errors.
    {2001, kError, "Unknown variable"},
    {2002, kError, "Unknown function"},
    {2003, kError, "Syntax Error"},
    {2004, kError, "Error in assignment"},
    {2005, kError, "Error in selection"},
    {2006, kError, "Component not found"},
    {2007, kError, "Variable end with ."},
    {2008, kError, "Unknown reference"},
    {2009, kError, "Wrong number of arguments"},
    {2010, kError, "Missing return argument"},
    {2011, kError, "Internal Error"},
    {2012, kError, "Runtime Error"},
    {2013, kError, " "},
    {2014, kError, "No help for "},
    {2015, kError, "Input Parameter Error"},
    {2016, kError, "Output Parameter Error"},
    {2017, kError, "Equal name for I/O parameter"},
    {2018, kError, "Type mismatch"},
    // Numerical routines and external libraries.
    {3001, kError, "Error in Nelmin"},
    {3002, kError, "Error in Genar"},
    {3003, kError, "Can't load DLL"},
    {3004, kError, "closing DLL"},
    {3005, kError, "Can't load symbol"},
    {3006, kError, "Error in Simpson"},
    {3007, kError, "Error in LocPol"},
    // The interrupt, and an error raised by a script.
    {4000, kError, " ### "},
    {4001, kError, "Error in tavel  "},
};

// Array library codes, in registration order.
constexpr Entry kArrayEntries[] = {
    {2000, kWarning, "Dimensions not conformable"},
    {1, kError, "No memory"},
    {2, kError, "Dimension too big"},
    {3, kError, "Dimensions are not conformable"},
    {4, kError, "No sorting dimension"},
    {5, kError, "Entry number larger than dimension"},
    {6, kError, "Dimension negative"},
    {7, kError, "Stream bad"},
    {8, kError, "Casting forbidden"},
    {9, kError, "No convergence"},
    {10, kError, "Range too large"},
    {11, kError, "Tavel call failed"},
    {12, kError, "Format wrong"},
    {13, kError, "Parameter wrong"},
    {14, kError, "String bad"},
    {15, kError, "Array bad"},
    {16, kError, "Granulation not supported"},
    {17, kError, "This routine should never be used"},
    {18, kError, "nn..."},
    {19, kError, "Unexpected value"},
    {20, kError, "Ties found"},
    {21, kError, "nnr..."},
    {22, kError, "Obsolete button/command"},
    {24, kError, "Internal error - contact support@zorbel.example.org"},
    {25, kError, "List error"},
    {27, kError, "Time error"},
    {26, kError, "Fail to create a matrix with no entries"},
};

// Each entry is a record of its own that stays in the catalogue for the
// whole process.
template <std::size_t N>
void Register(const Entry (&entries)[N]) {
    for (const Entry& e : entries) {
        ZblGlobalError& record = e.record == kWarning ? globalWarning : globalError;
        record.append(new ZblError(e.code, e.text));
    }
}

}  // namespace

void InitializeErrorList() {
    if (alreadyInvoked != 0) {
        std::fputs("ERROR:  InitializeErrorList already called. Ignored!\n", stderr);
        return;
    }
    Register(kInterpreterEntries);
    alreadyInvoked = 1;
}

void InitializeZblArray() {
    if (initnec == 0) return;
    Register(kArrayEntries);
    initnec = 0;
}

}  // namespace zbl
