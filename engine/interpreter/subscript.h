// Subscripts: x[i, j, ...] turned into one selection per dimension.
//
// The parser collects the subscript expressions of x[...] into a list of
// objects in source order, one entry per expression (its value) and one null
// entry per comma: x[a, b] arrives as (a, null, b), x[, b] as (null, b),
// x[a,] as (a, null), x[,] as (null). MakeArglist turns that list into an
// index list, one entry per dimension: 1-based numeric indexes, or none (all
// positions). GenerateZblSelection then makes the selections for the shape
// of the array to select from; the parser hands them to the array's
// selection() or assignment().
//
// Numeric subscripts are 1-based and truncated toward zero; only the first
// column of an index array counts. A text subscript names positions through
// the label object of x for that dimension: the nested object "names<k>"
// (names1 for the rows, names2 for the columns, ...) whose default component
// is a text array; the text in row p of its first column labels position p,
// and when a text occurs several times the last row counts.
//
// Errors are recorded in globalError with code 2005 ("Error in selection");
// texts that name an object or a label carry it as a further line.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "liste.h"
#include "object.h"
#include "xchar.h"
#include "xindex.h"
#include "xreal.h"
#include "xselect.h"

namespace zbl {

// Index list: per dimension from the first on, a numeric array of 1-based
// indexes or null (all positions). Arrays of numeric subscripts are borrowed
// from the subscript objects, which must outlive the list; arrays made by a
// label lookup are owned by the list and freed with it.
class IndexList {
  public:
    IndexList() = default;
    IndexList(const IndexList&) = delete;
    IndexList& operator=(const IndexList&) = delete;

    // Appends an entry that the list does not own (null: all positions).
    void Append(const ZblReal<double>* borrowed) { entries_.push_back(borrowed); }
    // Appends an entry that the list owns from now on (null: all positions).
    void Append(std::unique_ptr<ZblReal<double>> owned) {
        entries_.push_back(owned.get());
        if (owned) owned_.push_back(std::move(owned));
    }

    zbllong size() const { return static_cast<zbllong>(entries_.size()); }
    // Entry i (0 <= i < size()); null means all positions.
    const ZblReal<double>* operator[](zbllong i) const {
        return entries_[static_cast<std::size_t>(i)];
    }

  private:
    std::vector<const ZblReal<double>*> entries_;
    std::vector<std::unique_ptr<ZblReal<double>>> owned_;
};

// The index list for the parsed subscript list of x, or null after an error
// (recorded in globalError). Every entry is checked first: one that is
// neither numeric nor text records "cannot use object " and its name. Two
// expressions without a comma between them record "missing , ". A text
// entry is looked up among the labels of x for its dimension; when that
// lookup fails (its error is recorded) the result is null as well, so that
// no selection is made from a subscript that names nothing. A list of c
// commas gives c + 1 entries.
std::unique_ptr<IndexList> MakeArglist(const Liste<ZblObject*>* subscripts, const ZblObject* x);

// The selections for an array of the given shape, one per dimension up to
// the last whose extent exceeds 1 (at least one): entries beyond those are
// ignored, missing entries select all positions. An index array gives as
// many positions as its first dimension has elements, each its element
// truncated toward zero minus 1. An index that truncates to 0 records error
// 2005 "Index is 0" and gives an empty result. Other indexes are not tested
// here: negative ones, ones beyond the extent, NaN and values outside the
// 32-bit range give positions outside the array (NaN and those values the
// smallest 32-bit position), which the array selection and assignment refuse
// with error 10 "Access refused". The index list is consumed; a null list
// (MakeArglist failed) gives an empty result. The positions are made with
// the interrupt heard between blocks (unless a DeferInterrupt lives): a
// stopped one records error 4000 and gives an empty result.
//
// The parser passes the result as (int)size() and data().
std::vector<ZblSelection> GenerateZblSelection(const ZblIndex& shape,
                                               std::unique_ptr<IndexList> indexes);

// A column of the 1-based rows of labels (first column) that equal the
// wanted texts (first column, row by row; the last equal row counts), or
// null: when either array is missing (its lookup has recorded why), or with
// error 2005 "name not found " and the wanted text when one has no label.
std::unique_ptr<ZblReal<double>> LabelSelection(const ZblChar* wanted, const ZblChar* labels);

// The text array of the object's default component, or null with error 2005:
// "GDXC got NULL pointer" for a null object, "can not find object's
// component " or "object does not have a text component " with the object's
// name.
const ZblChar* GetDefaultZblChar(const ZblObject* obj);

// GetDefaultZblChar of the nested object in the component of that name, or
// null with error 2005: "GXC got NULL pointer", "can not find object's
// component " or "object does not have appropriated sub object " with the
// object's name.
const ZblChar* GetZblChar(const ZblObject* obj, const char* name);

}  // namespace zbl
