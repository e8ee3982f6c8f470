// The changes that commands make to a top-level variable in place (append,
// insert, delete, free, settimegran, settimezero, dlcall, dlcallex), named
// in the answer when the statement that made them then fails.
//
// Such a change cannot be unmade, and the rest of the statement must still
// stop within the interrupt promise or on a refused block. So the rule, for
// every position in an expression: a statement that ends with an error after
// one of these commands changed a variable of the top level says so below
// its error text ("append had already changed l"). A command alone as its
// statement never fails after its change (the change is the last thing it
// does, and an interrupt from the change on is held to the statement's end),
// so there the note never shows.
//
// Order: ForgetInPlaceChanges when a top-level statement starts;
// NoteInPlaceChange by a command once its change is made; NameInPlaceChanges
// when the statement's error is about to be shown. Changes to the variables
// of a procedure's own frame are not noted: they end with the frame.
// Storage is a fixed table, so noting never asks for memory.
#pragma once

namespace zbl {

class ZblObject;

// How a command changed its variable.
enum class InPlaceChange {
    kChanged,  // "<command> had already changed <name>"
    kDeleted   // "<command> had already deleted <name>"
};

// Notes that command changed (or deleted) holder, the top-level variable
// that holds what it changed. A command notes only a change it made: one
// that leaves the value as it was notes nothing. Ignored for a holder that
// is no variable of the top level. Each variable is noted once per
// statement: a later change of a noted variable changes nothing, except
// that a deletion replaces a change (the variable ends deleted, and its
// note names the command that deleted it). The count of changes not named
// is a count of variables.
void NoteInPlaceChange(const char* command, const ZblObject* holder,
                       InPlaceChange how = InPlaceChange::kChanged);

// The same for changed, an object that is a top-level variable or lies
// within one (l.a): the variable that holds it is noted.
void NoteInPlaceChangeWithin(const char* command, const ZblObject* changed);

// Drops the notes of the statement before.
void ForgetInPlaceChanges();

// When an error is pending, appends a line for each noted change to its
// text; then forgets the notes.
void NameInPlaceChanges();

// The command that this statement noted as changing (or deleting: *how)
// the top-level variable called name, or null (the assignment's diagnostic
// says so instead of "not changed").
const char* InPlaceChangeOf(const char* name, InPlaceChange* how = nullptr);

}  // namespace zbl
