// Matrix printing: the text form in which arrays are shown to the client.
//
// Layout: a head line with the object's name, then for every layer (the
// rows x columns slice sharing coordinates in dimensions 2..7) an optional
// layer line followed by one text line per row: a row label and the row's
// elements, each element followed by one blank, the line ended by "\n".
// Five settings of the settings store shape it; they are read anew at every
// print:
//
//   outheadline   head line, one %s: the name ("unnamed object" for none)
//   outlineno     row label: the 1-based row number, after the label width
//                 when the setting holds an asterisk ("[%*li,] ")
//   outlayerline  layer line, six integers: the 1-based coordinates of the
//                 layer in dimensions 2..7
//   outputformat  one element, one floating conversion ("% 8.5g")
//   outmaxdata    most elements written ("2048"); 0, negative or not a
//                 number: no limit. Reaching the limit cuts the print and
//                 appends "\r\nSorry, this object is too big !!\r\n".
//
// The settings are user-changeable formats. Each is checked against exactly
// the arguments the printer passes (zformat.h); a refused setting is written
// literally, without formatting. All text goes into growable strings.
//
// TableLayout and PrintTable are shared with the text and mask printers,
// which differ only in how an element is written.
//
// A print asks the interrupt as it goes (a question once kStopBlock /
// kPrintedElementCost elements were written since the last): an interrupt
// ends it where it stands, records error 4000 and writes no closing notice.
// While a change in place is finishing (DeferInterrupt), it runs to its end.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "otxtstream.h"
#include "xarray.h"
#include "xindex.h"
#include "xinterrupt.h"
#include "xnan.h"
#include "zbltypes.h"

namespace zbl {

// The output settings of one print, read from the settings store and checked.
class TableLayout {
  public:
    // Reads outheadline, outlineno, outlayerline, outputformat and
    // outmaxdata; an absent setting takes its built-in default.
    TableLayout();

    // Appends the head line formatted with name (null: "unnamed object").
    void AppendHead(std::string& out, const char* name) const;
    // Appends the label of 1-based row `row`; width is the label width.
    void AppendRowLabel(std::string& out, zbllong row, int width) const;
    // Appends the layer line of a position: its coordinates 2..7, each + 1.
    void AppendLayerLine(std::string& out, const ZblIndex& position) const;

    // The element format as set (each element printer checks it itself).
    const char* ElementFormat() const { return elementFormat_.c_str(); }
    // The most elements written; 0 means no limit.
    std::int64_t Limit() const { return limit_; }

  private:
    std::string head_;      // checked outheadline, or the literal setting
    bool headOk_ = false;   // head_ is a checked format
    std::string label_;     // checked outlineno, or the literal setting
    int labelArgs_ = 0;     // 0: literal, 1: row number, 2: width and row number
    std::string layer_;     // checked outlayerline, or the literal setting
    bool layerOk_ = false;  // layer_ is a checked format
    std::string elementFormat_;
    std::int64_t limit_ = 0;
};

// The text of error 1 when the budget refuses the printed text of a value
// named name (null: an unnamed value): "printing <name>: no memory for the
// printed text".
std::string PrintRefusalNote(const char* name);

// Number of decimal digits of n (1 for n below 10): the row label width.
int LabelWidth(std::int64_t n);

// How the elements of a row are separated.
enum class RowSeparator {
    kAfterEach,  // one blank after every element (numbers, masks)
    kBetween,    // one blank between elements, none after the last (texts)
};

// The cost of one element written (a format call, a few hundred
// nanoseconds) in elements of a plain loop: a print asks the interrupt once
// kStopBlock / kPrintedElementCost elements were written.
inline constexpr std::int64_t kPrintedElementCost = 16;

// Text that ends a print cut by the element limit.
inline constexpr const char* kTooBigNotice = "\r\nSorry, this object is too big !!\r\n";

// Writes an array of the given shape in the given layout to stream (null:
// standard error). element(std::string& out, zbllong offset) appends the
// text of the element at a block offset. A shape without elements (or with
// a negative extent) records error 15 "Arraysize <= 0" and writes nothing.
template <class ElementFn>
void PrintTable(const TableLayout& layout, const ZblIndex& shape, Zblostream* stream,
                const char* name, int layerflag, RowSeparator separator, ElementFn&& element);

// Prints a numeric array to stream (null: standard error). Elements use the
// setting outputformat; NaN and the infinities print as "NaN", "Inf" and
// "-Inf" in the width of that format. Integer elements are formatted as the
// (exactly converted) double value. layerflag non-zero writes a layer line
// before every layer when there is more than one. An array without elements
// or without an element block records error 15 and writes nothing.
template <class T>
void mdump(const ZblArray<T>& a, Zblostream* stream, const char* name, int layerflag);

// ----------------------------------------------------------------------------

namespace detail {
// Records error 15 for an array that cannot be printed.
void ReportUnprintable(const char* text);
}  // namespace detail

template <class ElementFn>
void PrintTable(const TableLayout& layout, const ZblIndex& shape, Zblostream* stream,
                const char* name, int layerflag, RowSeparator separator, ElementFn&& element) {
    bool empty = shape.toobig();
    for (unsigned d = 0; d < ZblIndex::kDims; ++d) empty |= shape(d) < 1;
    if (empty) {
        detail::ReportUnprintable("Arraysize <= 0");
        return;
    }
    const std::int64_t count = shape.total64();
    const std::int64_t limit = layout.Limit();
    const zbllong rows = shape(0);
    const zbllong cols = shape(1);
    const std::int64_t layerSize = std::int64_t{rows} * cols;
    const std::int64_t layers = count / layerSize;
    const int width = LabelWidth(rows);
    const bool layerLines = layerflag != 0 && layers > 1;

    Zblostream out(stream);
    std::string piece;
    layout.AppendHead(piece, name);
    out << piece;

    // An interrupt ends the print; none while a change in place finishes.
    StopPacer pacer(interruptDeferred == 0 ? InterruptStop() : StopTest());
    bool stopped = false;
    std::int64_t written = 0;
    for (std::int64_t k = 0; k < layers && (limit == 0 || written < limit); ++k) {
        const std::int64_t base = k * layerSize;
        if (layerLines) {
            piece.clear();
            layout.AppendLayerLine(piece, shape.value(static_cast<zbllong>(base)));
            out << piece;
        }
        for (zbllong r = 0; r < rows && (limit == 0 || written < limit); ++r) {
            piece.clear();
            layout.AppendRowLabel(piece, r + 1, width);
            for (zbllong c = 0; c < cols && (limit == 0 || written < limit); ++c) {
                if (pacer.Ask(kPrintedElementCost)) {
                    stopped = true;
                    break;
                }
                if (separator == RowSeparator::kBetween && c > 0) piece += ' ';
                element(piece, static_cast<zbllong>(base + std::int64_t{c} * rows + r));
                if (separator == RowSeparator::kAfterEach) piece += ' ';
                ++written;
            }
            if (stopped) break;
            piece += '\n';
            out << piece;
        }
        if (stopped) break;
    }
    if (stopped) {
        RecordInterrupt();
        return;
    }
    if (limit != 0 && written == limit) out << kTooBigNotice;
}

template <class T>
void mdump(const ZblArray<T>& a, Zblostream* stream, const char* name, int layerflag) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, zbllong>,
                  "mdump prints numeric arrays; texts and masks have printers of their own");
    const ZblIndex shape = a.getdim();
    const T* data = a.getptr();
    if (data == nullptr && shape.total64() > 0) {
        detail::ReportUnprintable("Array without elements");
        return;
    }
    const TableLayout layout;
    const char* fmt = layout.ElementFormat();
    PrintTable(layout, shape, stream, name, layerflag, RowSeparator::kAfterEach,
               [&](std::string& out, zbllong offset) {
                   out += z4format(fmt, static_cast<double>(data[offset]));
               });
}

}  // namespace zbl
