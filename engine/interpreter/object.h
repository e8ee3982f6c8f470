// Objects and components: the values of the language.
//
// A ZblObject is a named, ordered list of typed parts, its Components. A
// component holds one array (numbers, texts, graphic masks or times) or a
// nested ZblObject, so objects form trees. Every operator, command and
// selection reads an object through three derived fields, recomputed from the
// component list: the type mask, the default component (the leaf reached by
// following first components down through nested objects) and the default
// numeric array (that leaf's array when the leaf is numeric).
//
// Ownership: a component owns its name and its payload; an object owns its
// name and its components. A write-protected object is shared (bound to a
// variable, a constant, or nested in such an object): destroying it is refused
// with a message, and a component does not destroy a write-protected nested
// object. Owners clear the protection before they destroy an object.
//
// Objects are handled through pointers only; copies are made by the two
// copying constructors, which copy the whole tree (every copied object is new:
// its own id, unprotected).
//
// Trees may be nested as deep as memory allows: copying, destroying,
// protecting, searching and showing walk them with work lists of their own,
// never by recursion on the machine stack, and each costs time linear in the
// size of the tree.
#pragma once

#include <cstdint>
#include <memory>

#include "liste.h"
#include "xindex.h"
#include "zbltypes.h"

namespace zbl {

template <class T>
class ZblReal;
class ZblChar;
class ZblMask;
class ZblTime;
class ZblObject;

// Component type codes.
inline constexpr zbllong kCompReal = 1;     // ZblReal<double>
inline constexpr zbllong kCompObject = 3;   // nested ZblObject
inline constexpr zbllong kCompDisplay = 5;  // display (reserved; never constructed here)
inline constexpr zbllong kCompChar = 7;     // ZblChar
inline constexpr zbllong kCompMask = 8;     // ZblMask
inline constexpr zbllong kCompTime = 9;     // ZblTime

// Object type masks.
inline constexpr zbllong kObjEmpty = 0;
inline constexpr zbllong kObjReal = 1;
inline constexpr zbllong kObjText = 4;
inline constexpr zbllong kObjDisplay = 16;
inline constexpr zbllong kObjMask = 64;
inline constexpr zbllong kObjTime = 128;
// Two or more components, or one nested object: bit 16 and bits 8..31 set,
// so every test of a single-kind bit (1, 4, 64, 128) is false for it.
inline constexpr zbllong kObjComposed = static_cast<zbllong>(0xFFFFFF10u);

// The name shown and matched for an object without a name.
inline constexpr const char* kTmpName = "_tmp";
// The name under which a component without a name is matched.
inline constexpr const char* kTmpComponentName = "tmp";

// The deepest nesting of objects the list commands make: deeper lists
// would cost time of the square of their depth to build one level at a
// time, and no task needs them.
inline constexpr zbllong kMaxNesting = 5000;

// Next object id; starts at 1. Each object constructor takes the current
// value and increments it; ids are never reused and never 0.
extern zbllong ZblObjectId;

// A new copy of text (new[]), or null for null.
char* DupName(const char* text);

class Component {
  public:
    zbllong type;  // component type code
    char* name;    // owned; null for an unnamed component
    void* data;    // payload by type; owned (see ~Component)

    // Each takes over the payload without copying it; a given name is copied.
    Component(ZblReal<double>* a, const char* name);
    Component(ZblChar* a, const char* name);
    Component(ZblMask* a, const char* name);
    Component(ZblTime* a, const char* name);
    // A nested object, named like the object ("_tmp" when it has none).
    explicit Component(ZblObject* obj);
    // Deep copy: name, code and payload (arrays with their elements, a time
    // array with granularity and zero day, a nested object as a whole tree).
    explicit Component(const Component* src);
    // Frees the name and the payload; a write-protected nested object is not
    // destroyed (it stays with its other holder).
    ~Component();

    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The payload as its class; null when the component has another code.
    ZblReal<double>* real() const {
        return type == kCompReal ? static_cast<ZblReal<double>*>(data) : nullptr;
    }
    ZblChar* text() const { return type == kCompChar ? static_cast<ZblChar*>(data) : nullptr; }
    ZblMask* mask() const { return type == kCompMask ? static_cast<ZblMask*>(data) : nullptr; }
    ZblTime* time() const { return type == kCompTime ? static_cast<ZblTime*>(data) : nullptr; }
    ZblObject* object() const {
        return type == kCompObject ? static_cast<ZblObject*>(data) : nullptr;
    }

    // Sends the component to the client as text output under path (see
    // ZblObject::Print). A time array cannot be shown directly: error 27.
    void Print(const char* path) const;

  private:
    friend class ZblObject;
    Component(zbllong code, void* payload, const char* name);
};

class ZblObject {
  public:
    char* name;                      // owned; null for an unnamed object
    zbllong type;                    // type mask (kObj...)
    zbllong id;                      // unique, from ZblObjectId
    zbllong motherid;                // id of a related object, or 0
    int empty;                       // 1 while there are no components
    int writeprot;                   // 1 while shared (see above)
    ZblReal<double>* defaultDouble;  // default numeric array, not owned
    Component* defaultComponent;     // default component, not owned
    Liste<Component*> components;    // owned, in order
    // The statement (changenotes.cpp's count) that last noted a change of
    // this variable in place; 0 for none.
    std::uint64_t changeNoted = 0;

    // An empty object.
    explicit ZblObject(const char* name);
    // One component over a (taken over, not copied), named like the object;
    // a null array gives an empty object.
    ZblObject(ZblReal<double>* a, const char* name);
    ZblObject(ZblChar* a, const char* name);
    ZblObject(ZblMask* a, const char* name);
    ZblObject(ZblTime* a, const char* name);
    // c (taken over) as the only component; null gives an empty object. A
    // display component enters the object into the display list.
    ZblObject(Component* c, const char* name);
    // Deep copy under the source's name; motherid is the source's id. A copy
    // of a display object enters the display list.
    explicit ZblObject(const ZblObject* src);
    // Deep copy under the given name; motherid 0. Enters the display list
    // when the source's default component is a display.
    ZblObject(const ZblObject* src, const char* name);
    // Refused for a write-protected object (message on standard error; the
    // name and components are then not released). A display object leaves
    // the display list and the global object list.
    ~ZblObject();

    ZblObject(const ZblObject&) = delete;
    ZblObject& operator=(const ZblObject&) = delete;

    // The name, or "_tmp" for an unnamed object.
    const char* Name() const { return name != nullptr ? name : kTmpName; }
    zbllong ComponentCount() const { return components.count; }
    // Component at 0-based position pos, or null when out of range.
    Component* ComponentAt(zbllong pos) const;

    // Protection of the object and, recursively, of every nested object.
    void SetWriteProtection();
    void DelWriteProtection();
    // Replaces the name by a copy of name (null: unnamed).
    void SetName(const char* name);
    // Recomputes type and empty from the component list.
    void SetType();
    // Recomputes type, empty, defaultComponent and defaultDouble.
    void SetDefaultZblDouble();
    // For an unshared, unnamed temporary holding one unnamed double
    // component (and no relation to another object): its array takes over
    // the values of r and the object gets a fresh id, which leaves it as
    // ZblObject(new ZblReal(r), nullptr) would have been, without making a
    // new object. Returns false and changes nothing for any other object, or
    // while objects are traced.
    bool ReuseForReal(ZblReal<double>&& r);
    // The same for a single number v when the object's array holds a single
    // element: v is written over it, no array is made.
    bool ReuseForNumber(double v);
    // The array of such a temporary when it has the given shape and a block:
    // the caller writes a result of that shape over its elements, and the
    // object gets a fresh id as above. Null and no change otherwise.
    ZblReal<double>* ReuseArrayOfShape(const ZblIndex& shape);
    // Assignment of a single number: when this object holds just one unnamed
    // double component with a single element and src is a plain temporary
    // single number (as for ReuseForNumber), src's value is copied over this
    // object's element and its defaults recomputed, which leaves this object
    // as TransferComponents(src) would; src is not changed. False and no
    // change otherwise.
    bool CopySingleNumber(const ZblObject& src);
    // The element that the assignment of a plain temporary single number
    // overwrites where it changes nothing else (CopySingleNumber, then the
    // defaults and the protection set again): a protected object holding
    // one unnamed double component with one element, its defaults in place.
    // Null for any other object.
    double* AssignableSingleNumber();

    // First component whose name equals name (an unnamed component matches
    // "tmp"), or null; the second form stores its position in pos (pos is
    // untouched when none matches).
    Component* GetComponent(const char* name) const;
    Component* GetComponent(const char* name, zbllong& pos) const;

    // Inserts c (taken over) before position pos, 0..count; any other
    // position inserts nothing and c stays with the caller. Type and
    // defaults are recomputed in both cases. Where c's tree holds this
    // object itself, a copy of it (its value before the insertion) takes
    // its place there: no object is ever its own component.
    void InsertComponent(zbllong pos, Component* c);
    // Destroys the component at pos (0..count-1; any other position changes
    // nothing); type and defaults are recomputed in both cases.
    void DeleteComponent(zbllong pos);
    // Destroys all components; type 0, no defaults; empty keeps its value
    // (callers refill or destroy the object at once).
    void DeleteComponents();
    // Takes the component at pos (0..count-1) out without destroying it and
    // returns it (null, and no change, for any other position); type and
    // defaults are recomputed. Its nested object keeps its protection.
    Component* DetachComponent(zbllong pos);
    // Moves every component, in order, in front of to's (to is neither this
    // object nor within its tree) without copying, in time linear in this
    // object's components; this object is left empty, its defaults
    // recomputed. Protection stays as it is on both.
    void MoveComponentsTo(ZblObject& to);

    // Gives this object the components of src: copies when src is
    // write-protected, otherwise src's own components (src is left empty).
    // The target's own components are dropped first unless its motherid is
    // src's id, in which case the new components follow them. Protection of
    // the target is kept (and spreads to what it receives). A temporary src
    // may hold the target itself in its tree (a list of a variable's value
    // made for its own assignment): that element ends as the target's value
    // before the transfer (an empty object when the target was empty), as a
    // copy made beforehand would be; the target never receives itself.
    void TransferComponents(ZblObject* src);
    // Detaches obj from this object's tree of nested objects and returns it,
    // or null. Every level the search passed through deletes the component
    // that led there; use it only on a temporary container.
    ZblObject* TransferZblObject(ZblObject* obj);
    // The object with the given id in this object's tree (this object
    // included), or null.
    ZblObject* ContainsZblObject(zbllong id);

    // Levels of objects in this object's tree: 1 without nested objects.
    // With holdsDisplay: whether an object of the tree is a display object.
    // The answer is kept with the object until a component list of its tree
    // changes, so asking again costs nothing (see NestingChanged).
    zbllong NestingDepth(bool* holdsDisplay = nullptr) const;
    // Appends c (taken over) as the last component in constant time, and
    // keeps a known nesting depth up to date with c's own, so that a list
    // grown one element at a time is never walked as a whole.
    void AppendComponent(Component* c);

    // Sends the object to the client: an empty object as "\t is empty\n",
    // otherwise every component as text output under the path
    // "<prefix>.<name>" (just "<name>" without a prefix).
    void Print(const char* prefix) const;

    // The number of live objects that held components and have lost them
    // (an object made empty is not counted). Tidy-ups of long object lists
    // look only at appended entries while it is 0.
    static zbllong EmptiedObjects();

  private:
    struct ShellOf {};
    // A copy of src without its components (name, motherid), to be filled.
    ZblObject(ShellOf, const ZblObject* src);
    // type, empty and the defaults of this object from its own components,
    // taking a nested first object's defaults as they are.
    void SetDefaultsOfLevel();
    // Sets empty, counting the objects that were emptied (see above).
    void SetEmpty(int value);
    bool emptied_ = false;

    // Every change of this object's component list calls it: the depth kept
    // for this object is forgotten, and when the object is nested in another
    // (held by a component), so is every depth kept anywhere, since the
    // holders' trees have changed too. Objects that nobody holds (variables,
    // temporaries) change without disturbing the depths kept by others.
    void NestingChanged();
    // Occurrences of this object in src's tree (as the object of a component)
    // become objects of their own: the first takes over this object's
    // components when dropOwn (the value before an assignment that drops them
    // anyway), the others (and all without dropOwn) get copies of it, so
    // that no object ever holds itself.
    void DetachSelfFrom(ZblObject* src, bool dropOwn);
    // The same for a component about to join this object: its object, when
    // it is this object itself, and its object's tree get copies.
    void DetachSelfFrom(Component* c);
    // Makes o the object of the component c, keeping the holder counts.
    static void SetNestedObject(Component* c, ZblObject* o);
    // The depth kept by NestingDepth, valid while depthStamp_ equals the
    // global count of changes to held objects.
    mutable zbllong depth_ = 0;
    mutable bool depthDisplay_ = false;
    mutable std::uint64_t depthStamp_ = 0;
    // Number of components whose object this is.
    zbllong holders_ = 0;
    friend class Component;

    // The constructor steps every form shares: id, flags, trace line.
    void Init(const char* name, bool traceName);
    void CopyComponentsOf(const ZblObject* src);
    void DestroyComponents();
};

// Temporaries for single numbers, kept for reuse so that scalar statements
// make no new objects. NewSingleNumber(v) is a plain unnamed temporary
// holding v (as ZblObject(new ZblReal<double>(1) = v, nullptr) would be,
// with a fresh id), taken from the pool when it has one. ReleaseTemporary(o)
// ends an object its caller owns: nothing for null or a protected object,
// back into the pool for a single number (a named one loses its name and
// relation, as a procedure's ended locals and results do) while the pool has
// room, deleted otherwise.
ZblObject* NewSingleNumber(double v);
void ReleaseTemporary(ZblObject* o);

// An assignment that copies a write-protected value (another variable's)
// over a target's own components would, stopped half-way or refused a block,
// leave the target with neither value; so the value is copied first into an
// object of its own, which hears the interrupt and the memory budget, and
// the target takes that copy's components (moved, not copied again) only
// when it is complete. A text counts kCopyFirstTextBytes in the comparison
// of sizes below.
inline constexpr std::uint64_t kCopyFirstTextBytes = 64;

enum class CopyFirst {
    kInPlace,      // the caller copies in place as before
    kMade,         // *copy holds the complete copy
    kInterrupted,  // error 4000 recorded, no copy, the target untouched
    kRefused,      // error 1 recorded (the memory budget), no copy, the target untouched
    kCopiedInto,   // refused as a copy, src's elements were written over target's own
                   // arrays of the same shapes (no block taken): the change is made
};

// The copy of src that target (null for a name still to be made) is to take
// over: kMade when src is write-protected, holds no display, is not target
// and no error is pending, and either src holds target in its own tree (the
// copy in place would read target after target has dropped its components)
// or src is neither in target's tree nor target's source (motherid).
// kInPlace for any other src. When the memory budget refused the copy (it
// needs room for both values for a moment), target is changed only where
// no block need be taken: with intoTarget, a target whose components match
// src's one to one (names, kinds, shapes; numbers, masks or times) takes
// src's elements into its own arrays (kCopiedInto, the refusal dropped);
// anything else is kRefused and target keeps its value. Otherwise neither
// target nor src is changed.
CopyFirst CopyBeforeAssigning(ZblObject* target, ZblObject* src, std::unique_ptr<ZblObject>* copy,
                              bool intoTarget = true);

}  // namespace zbl
