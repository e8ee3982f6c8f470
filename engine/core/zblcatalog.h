// The error and warning catalogues: every code the engine records, declared
// once as a named constant beside the text the catalogue registers for it.
//
// The text registered for a code is what the client sees in front of the
// recorded text of an error, and what a collected warning begins with. Code
// records failures by these names, never by bare numbers:
//     globalError.Set(kErrNotConformable, "matmult: cols(x) <> rows(y)");
// A new code is one more row in its list: the constant and its registration
// come from that row. Each row is X(name, code, record, text), where record
// is Warning or Error (the record the entry is registered with).
//
// The interpreter's start-up calls InitializeErrorList first and
// InitializeZblArray later, before the first script text is read.
#pragma once

#include "zbltypes.h"

// Array library codes, in registration order.
#define ZBL_ARRAY_CATALOGUE(X)                                                       \
    X(kWarnNotConformable, 2000, Warning, "Dimensions not conformable")              \
    X(kErrNoMemory, 1, Error, "No memory")                                           \
    X(kErrTooBig, 2, Error, "Dimension too big")                                     \
    X(kErrNotConformable, 3, Error, "Dimensions are not conformable")                \
    X(kErrNoSortDim, 4, Error, "No sorting dimension")                               \
    X(kErrEntryTooLarge, 5, Error, "Entry number larger than dimension")             \
    X(kErrDimNegative, 6, Error, "Dimension negative")                               \
    X(kErrStream, 7, Error, "Stream bad")                                            \
    X(kErrCast, 8, Error, "Casting forbidden")                                       \
    X(kErrNoConvergence, 9, Error, "No convergence")                                 \
    X(kErrRange, 10, Error, "Range too large")                                       \
    X(kErrTavelCall, 11, Error, "Tavel call failed")                                 \
    X(kErrFormat, 12, Error, "Format wrong")                                         \
    X(kErrParameter, 13, Error, "Parameter wrong")                                   \
    X(kErrString, 14, Error, "String bad")                                           \
    X(kErrArray, 15, Error, "Array bad")                                             \
    X(kErrGranulation, 16, Error, "Granulation not supported")                       \
    X(kErrNeverUsed, 17, Error, "This routine should never be used")                 \
    X(kErrNn, 18, Error, "nn...")                                                    \
    X(kErrUnexpected, 19, Error, "Unexpected value")                                 \
    X(kErrTies, 20, Error, "Ties found")                                             \
    X(kErrNnr, 21, Error, "nnr...")                                                  \
    X(kErrObsolete, 22, Error, "Obsolete button/command")                            \
    X(kErrSupport, 24, Error, "Internal error - contact support@zorbel.example.org") \
    X(kErrList, 25, Error, "List error")                                             \
    X(kErrTime, 27, Error, "Time error")                                             \
    X(kErrNoEntries, 26, Error, "Fail to create a matrix with no entries")

// Interpreter codes, in registration order.
#define ZBL_INTERPRETER_CATALOGUE(X)                                             \
    X(kWarnGeneral, 10000, Warning, "Warning")                                   \
    X(kWarnNoConvergence, 10001, Warning, "No convergence")                      \
    X(kWarnTavel, 10002, Warning, "Warning in tavel")                            \
    X(kWarnLibraryAgain, 10003, Warning, "dynamic library opened again")         \
    X(kWarnLibraryNotFound, 10004, Warning, "dynamic library not found")         \
    X(kWarnNoOutputFile, 10005, Warning, "no output file was open")              \
    X(kWarnSelectionDim, 10006, Warning, "ignore selection dimension by []")     \
    X(kWarnFreeInProc, 10007, Warning, "free not allowed inside of procedures")  \
    X(kErrInvalidChar, 800, Error, "Invalid character")                          \
    /* Block keywords: the block-structure check names the fault in its text. */ \
    X(kErrIf, 900, Error, "if")                                                  \
    X(kErrElse, 901, Error, "else")                                              \
    X(kErrEndif, 902, Error, "endif")                                            \
    X(kErrWhile, 903, Error, "while")                                            \
    X(kErrEndo, 904, Error, "endo")                                              \
    X(kErrRepeat, 905, Error, "repeat")                                          \
    X(kErrUntil, 906, Error, "until")                                            \
    X(kErrSwitch, 907, Error, "switch")                                          \
    X(kErrCase, 908, Error, "case")                                              \
    X(kErrDefault, 909, Error, "default")                                        \
    X(kErrBreak, 910, Error, "break")                                            \
    X(kErrEndsw, 911, Error, "endsw")                                            \
    X(kErrProc, 912, Error, "proc")                                              \
    X(kErrEndp, 913, Error, "endp")                                              \
    X(kErrCommentOpen, 914, Error, "'/*'")                                       \
    X(kErrCommentClose, 915, Error, "'*/'")                                      \
    /* Argument errors of the commands. */                                       \
    X(kErrArgCount, 1001, Error, "Wrong number of arguments")                    \
    X(kErrDimension, 1003, Error, "Wrong dimension")                             \
    X(kErrOpenFile, 1004, Error, "Can not open file")                            \
    X(kErrNoObject, 1005, Error, "Can not find object")                          \
    X(kErrNoTavel, 1006, Error, "Can not find tavel")                            \
    X(kErrGeneral, 1007, Error, "Error")                                         \
    X(kErrValue, 1014, Error, "Wrong value")                                     \
    /* An argument without content; the caller records it, never a handler. */   \
    X(kErrEmptyObject, 1015, Error, "Empty Object ")                             \
    /* Several kinds allowed; the message names them. */                         \
    X(kErrArgType, 1010, Error, "Wrong argument type")                           \
    X(kErrNotNumeric, 1011, Error, "Wrong argument type\nMust be numeric")       \
    X(kErrNotText, 1012, Error, "Wrong argument type\nMust be text")             \
    X(kErrNotPlot, 1013, Error, "Wrong argument type\n Must be plot")            \
    X(kErrNotMask, 1016, Error, "Wrong argument type\n Must be mask")            \
    X(kErrNotTime, 1017, Error, "Wrong argument type\n Must be time")            \
    /* Interpreter errors. */                                                    \
    X(kErrUnknownVariable, 2001, Error, "Unknown variable")                      \
    X(kErrUnknownFunction, 2002, Error, "Unknown function")                      \
    X(kErrSyntax, 2003, Error, "Syntax Error")                                   \
    X(kErrAssignment, 2004, Error, "Error in assignment")                        \
    X(kErrSelection, 2005, Error, "Error in selection")                          \
    X(kErrComponentNotFound, 2006, Error, "Component not found")                 \
    X(kErrVariableDot, 2007, Error, "Variable end with .")                       \
    X(kErrUnknownReference, 2008, Error, "Unknown reference")                    \
    X(kErrProcArgCount, 2009, Error, "Wrong number of arguments")                \
    X(kErrMissingReturn, 2010, Error, "Missing return argument")                 \
    X(kErrInternal, 2011, Error, "Internal Error")                               \
    X(kErrRuntime, 2012, Error, "Runtime Error")                                 \
    /* The text is the whole message (an unknown name with its position). */     \
    X(kErrPlain, 2013, Error, " ")                                               \
    X(kErrNoHelp, 2014, Error, "No help for ")                                   \
    X(kErrInputParameter, 2015, Error, "Input Parameter Error")                  \
    X(kErrOutputParameter, 2016, Error, "Output Parameter Error")                \
    X(kErrEqualParameterName, 2017, Error, "Equal name for I/O parameter")       \
    X(kErrTypeMismatch, 2018, Error, "Type mismatch")                            \
    /* Numerical routines and external libraries. */                             \
    X(kErrNelmin, 3001, Error, "Error in Nelmin")                                \
    X(kErrGenar, 3002, Error, "Error in Genar")                                  \
    X(kErrLoadLibrary, 3003, Error, "Can't load DLL")                            \
    X(kErrCloseLibrary, 3004, Error, "closing DLL")                              \
    X(kErrLoadSymbol, 3005, Error, "Can't load symbol")                          \
    X(kErrSimpson, 3006, Error, "Error in Simpson")                              \
    X(kErrLocPol, 3007, Error, "Error in LocPol")                                \
    /* The interrupt, and an error raised by a script. */                        \
    X(kErrInterrupt, 4000, Error, " ### ")                                       \
    X(kErrScript, 4001, Error, "Error in tavel  ")

namespace zbl {

#define ZBL_DECLARE_CODE(name, code, record, text) inline constexpr zbllong name = code;
ZBL_ARRAY_CATALOGUE(ZBL_DECLARE_CODE)
ZBL_INTERPRETER_CATALOGUE(ZBL_DECLARE_CODE)
#undef ZBL_DECLARE_CODE

// Registers the interpreter's codes (800 and above, warnings 10000-10007).
// A second call writes a message to standard error and changes nothing.
void InitializeErrorList();

// Registers the array library's codes (small numbers, warning 2000). A second
// call changes nothing and writes nothing.
void InitializeZblArray();

}  // namespace zbl
