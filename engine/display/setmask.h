// Graphic attributes of data objects and the commands that set them.
//
// A graphic data object is a plain numeric variable (one point per row), or a
// composite object whose component "data" holds the coordinates, followed by
// attribute components: "pcolor" (n x 3 RGB), "pstyle", "psize" (n x 1),
// "lines" (L x c point numbers, 0 for a break), "lcolor" (L x 3), "lstyle",
// "lsize" (L x 1), "ltext" (L x 1 text), "ptext" (n x 1 text), "tcolor"
// (n x 3), "tdirection", "tsize" (n x 1). Each is a nested-object component
// named N whose object N holds one array named N. setmaskp, setmaskl and
// setmaskt store them on the caller's variable, found through the argument
// copy's motherid; show and adddata read them.
//
// Attribute words: one 32-bit word per point, line or label, in two layouts.
// Colours are clamped to 0..255 and style and size are cut to their 4-bit
// fields, so no value spills into a neighbouring field:
//   show layout     R << 24 | G << 16 | B << 8 | S << 4 | Z
//   adddata layout  S << 28 | Z << 24 | R << 16 | G << 8 | B
// Values become integers by truncation toward zero (DoubleToLong: NaN and
// values outside 32 bits give INT32_MIN, which clamps to 0 as a colour).
#pragma once

#include <vector>

#include "liste.h"
#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;
class ZblChar;

// ---- Colours and validators ----

// The channels of a colour index 0..7 (bit 2 red, bit 1 green, bit 0 blue,
// 255 when on); any other index leaves the outputs as they are.
void torgb(int index, int* red, int* green, int* blue);

// The argument checks of the setting commands: rows 1 or n, one column (a
// colour also three), and no element of the first column refused by the
// validator's test. NaN passes the range tests and fails GoodDirection; a
// colour index column refuses NaN at its first element only.
bool GoodColor(const ZblReal<double>* v, zbllong n);
bool GoodSymbol(const ZblReal<double>* v, zbllong n);     // 0..16
bool GoodPointSize(const ZblReal<double>* v, zbllong n);  // 0..15
bool GoodLineSize(const ZblReal<double>* v, zbllong n);   // 0..15
bool GoodLineArt(const ZblReal<double>* v, zbllong n);    // 0..15
bool GoodDirection(const ZblReal<double>* v, zbllong n);  // -1, 0, 3, 6, 9, 12
bool GoodTextSize(const ZblReal<double>* v, zbllong n);   // 8..128

// The n x 3 RGB rows of a colour argument that passed GoodColor(v, n): one
// row stands for all rows; an index column is turned into channels (a NaN
// index after the first row repeats the row before); RGB values are truncated
// and clamped to 0..255.
ZblReal<double> MakeColor(const ZblReal<double>* v, zbllong n);

// Removes the first component named name (an unnamed one matches "tmp").
void DeleteComponent(ZblObject* obj, const char* name);

// ---- Reading attributes ----

// The numeric array of attribute component name: the default numeric array
// of a nested object of that name, or a numeric component of that name;
// null when there is none.
const ZblReal<double>* AttributeReal(const ZblObject* obj, const char* name);
// The same for a text component ("ptext", "ltext").
const ZblChar* AttributeText(const ZblObject* obj, const char* name);

// Where the words of one matrix come from, and the defaults for a missing
// component or a row that a component does not have.
struct WordSource {
    const ZblReal<double>* color = nullptr;  // rows of red, green, blue
    const ZblReal<double>* style = nullptr;  // S, element i of the first column
    const ZblReal<double>* size = nullptr;   // Z
    zbllong defStyle = 3;
    zbllong defSize = 8;
    // Label words of show: S is the direction plus 1, Z the size minus 1.
    bool labelOffsets = false;
};

enum class WordLayout { Show, AddData };

// The word of row i.
zbllong AttributeWord(const WordSource& src, zbllong i, WordLayout layout);
// The sources of the point, line and label words of a data object, with the
// defaults of a missing component for the layout.
WordSource PointWords(const ZblObject* obj);
WordSource LineWords(const ZblObject* obj, WordLayout layout);
WordSource LabelWords(const ZblObject* obj, WordLayout layout);

// Run-length list of the words of rows 0..n-1: each word once, followed by
// 0xFF000000 | k when it repeats in k > 1 consecutive rows. Empty for n 0,
// and when the interrupt stopped it (error 4000 recorded: asked per block of
// rows).
std::vector<zbllong> WordList(const WordSource& src, zbllong n, WordLayout layout);

// ---- Commands ----

// setmaskp(x, color [, symbol [, size]])
ZblObject* SetZblPointsMask(Liste<ZblObject*>* args);
// setmaskl(x, lines [, color [, art [, size [, text]]]])
ZblObject* SetZblLinesMask(Liste<ZblObject*>* args);
// setmaskt(x, text [, color [, direction [, size]]])
ZblObject* SetText(Liste<ZblObject*>* args);

}  // namespace zbl
