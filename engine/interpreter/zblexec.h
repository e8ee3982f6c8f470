// Running script text on behalf of numerical code.
//
// Numerical routines that work on a function the user gives as the name of a
// procedure (minimisation, integration, smoothing with a kernel given by
// name) evaluate it by running short script texts in an execution context: a
// private object list in which they place their arrays under names, run
// texts, and read numeric results back.
//
//   void* ctx = StartExecution();
//   GenerateZblObject("x", &point, ctx, 1);       // a copy of point, as "x"
//   std::optional<std::string> text = ProcedureCallText("y", name, "x");
//   if (!text) -> the routine's own error: name is no procedure or command
//   for (...) {
//       ZblReal<double>* x = GetZblObject("x", ctx);  // write the point
//       Execute(text->c_str(), ctx, seq);             // y = name (x)
//       ZblReal<double>* y = GetZblObject("y", ctx);  // read the value
//   }
//   EndExecution(ctx);
//
// Texts are scanned from memory; each Execute binds and runs its text as one
// token list with the context as objList, and the objects that its
// assignments create stay in the context for the next texts. Execute never
// shows or clears an error: the error stays pending for the routine and the
// statement that called it. Contexts nest (a procedure evaluated this way may
// itself start such a routine).
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "xarray.h"
#include "zbltypes.h"

namespace zbl {

template <class T>
class ZblReal;

// Open contexts beyond which StartExecution warns on standard error.
inline constexpr zbllong kExecutionDepthWarning = 20;

// A new, empty context. Past 20 open contexts two warning lines go to
// standard error; the context opens all the same.
void* StartExecution();

// Runs text in the context: scanned, bound (calls, then the names of the
// context's objects) and run as one token list. sequence receives the call's
// sequence number (process-wide, starting with 2, never 0). Returns 0, or the
// code of the error pending after the run. An empty text runs nothing and
// returns 0. A context that is not open records error 2011.
zbllong Execute(const char* text, void* context, zbllong& sequence);

// Places a copy of array in the context under name. An existing object keeps
// its value when overwrite is 0 (result 0); otherwise its default numeric
// array takes a copy of array (elements and shape), or, without one, its
// components are replaced by one numeric component "_tmpc" holding the copy.
// A new object is named name, with one numeric component of that name.
// Returns 1 when the object now holds the copy. Only numeric arrays (element
// type 512) can be placed: any other array, a null array or a context that
// is not open records error 2011 and gives 0.
template <class T>
int GenerateZblObject(const char* name, const ZblArray<T>* array, void* context, int overwrite);

// The default numeric array of the context's object of that name: the
// object's own array, which the caller may change in place before the next
// Execute. Null when there is no such object, it holds no numeric array or
// the context is not open.
ZblReal<double>* GetZblObject(const char* name, void* context);

// Closes a context: every object in it is destroyed, then the context. A
// null context records error 2011 "EndExecution: id = 0", a context that is
// not open error 2011 too, and nothing is freed. Closing while no context is
// open ends the process (exit code 1).
void EndExecution(void* context);

// An execution context for the lifetime of one object: StartExecution on
// construction, EndExecution on destruction, so that every path out of a
// numerical routine closes its context.
class ExecutionContext {
  public:
    ExecutionContext() : handle_(StartExecution()) {}
    ~ExecutionContext() { EndExecution(handle_); }
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;
    void* handle() const { return handle_; }

  private:
    void* handle_;
};

// Number of open contexts.
zbllong ExecutionDepth();

// Whether name may be called from text that numerical code builds: a plain
// identifier (a letter followed by letters and digits) that names a built-in
// command or a procedure (a library procedure may be loaded to find out).
bool IsCallableName(const char* name);

// The text "result = procedure (argument)" for Execute, or nullopt when
// procedure is not callable (IsCallableName) or result or argument is not a
// plain identifier. Numerical routines build their texts only through here,
// so that a name given by the user can never add statements of its own; on
// nullopt they record their own error.
std::optional<std::string> ProcedureCallText(const char* result, const char* procedure,
                                             const char* argument);

// ---- Implementation ----

// The placement for numeric arrays; GenerateZblObject checks the type.
int GenerateZblDouble(const char* name, const ZblArray<double>& array, void* context,
                      int overwrite);
// Records the error for an array that cannot be placed.
void RefuseArrayType();

template <class T>
int GenerateZblObject(const char* name, const ZblArray<T>* array, void* context, int overwrite) {
    if constexpr (std::is_same_v<T, double>) {
        if (array != nullptr && array->zbltypeof() == 512)
            return GenerateZblDouble(name, *array, context, overwrite);
    }
    RefuseArrayType();
    return 0;
}

}  // namespace zbl
