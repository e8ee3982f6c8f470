// Data exchange with the client.
//
// Between two script texts the client can fetch a top-level variable, as text
// or as single-precision floats, and can store a numeric matrix under a name,
// again as text or as floats. The command loop reads the request code and the
// name and calls one of these operations, which read the rest of the request
// and write the answer:
//
//   10017  the variable as text: chunks 10013 ... 10014 holding the matrix
//          as "%f" numbers, one line per row, layer after layer; or the bare
//          failure marker string "\n_END_DATA_\n" when the name holds no
//          numeric matrix with elements
//   10027  the variable as floats: the token 8, the eight extents as tokens,
//          a float array of all elements in storage order; or the token 8
//          and eight zero tokens (no array) when there is nothing to send
//   10018  one string holding a table of numbers (one row per line, blanks
//          or tabs between numbers, "." / NaN / na for missing values, short
//          rows padded with NaN) stored as a numeric matrix; no answer
//   10028  three counted arrays: {k}, the k extents, the floats in storage
//          order; stored with the answer 10099, or refused with 10098
//
// Fetching looks in the global object list; storing looks in, and appends
// to, the current frame's list (the same list between script texts). A
// stored matrix replaces every component of an existing object of the name
// (the object keeps its identity); otherwise a new numeric object is
// appended. Text is formatted and parsed in memory: nothing goes through a
// file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

class ZJprotocol;

// What 10017 sends instead of a text when there is nothing to send.
inline constexpr const char kEndDataMarker[] = "\n_END_DATA_\n";
// Most extents a 10028 request may give.
inline constexpr zbllong kMaxExchangeDims = 8;

// The four operations on an explicit protocol. name is the name the command
// loop read; it is neither kept nor freed, and a null name does nothing.
void SendVariableAsText(ZJprotocol& p, const char* name);     // 10017
void SendVariableAsFloats(ZJprotocol& p, const char* name);   // 10027
void StoreTextFromClient(ZJprotocol& p, const char* name);    // 10018
void StoreFloatsFromClient(ZJprotocol& p, const char* name);  // 10028

// Makes the command loop serve 10017, 10018, 10027 and 10028 with the
// operations above.
void InstallDataExchange();

// The text form of a numeric array: every rows x columns layer in storage
// order, each row one line of its elements formatted as "%f" ("NaN", "Inf"
// and "-Inf" for the special values), one blank between elements and a line
// feed after the last. The text goes to sink in pieces of at most
// kMaxTextPiece bytes; a piece never runs past a line end. Returns false,
// handing over nothing, when the array has no elements.
inline constexpr std::size_t kMaxTextPiece = 1023;
bool FormatMatrixText(const ZblReal<double>& a, const std::function<void(std::string_view)>& sink);

// Reads a table of numbers from text into a new rows x columns array. The
// text is taken as a text-mode file holds it: a CR directly before an LF
// belongs to the line end and the first 0x1A ends the data. The tokens of a
// line are separated by blanks and tabs and read as numbers ("." and any case
// of "nan" and "na" are missing values, anything else that is not a number
// too); lines without tokens are skipped; short rows are padded with NaN.
// Failures name `what` in the error record and give null: error 7 for a byte
// that is neither printable ASCII nor a tab and for a text without tokens,
// error 2 for more values than an array may hold.
std::unique_ptr<ZblReal<double>> ParseMatrixText(std::string_view text, const char* what);

// The nearest single-precision value of v. NaN stays NaN; beyond the float
// range v rounds to the largest float or to an infinity as IEEE rounding
// does, without the undefined conversion of an out-of-range double.
float NearestFloat(double v);

}  // namespace zbl
