// What native bindings do with script values and objects beyond the engine interface: making
// and testing values, reading and defining properties, objects of a binding's own class with
// private data, protection from the collector, errors, and the collector itself. Bindings do
// these through here, never through the engine's own calls, so that one set of bindings can
// sit on any engine the script layer runs on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/cef_string.h"
#include "standin/script/script_types.h"

namespace script {

ValueRef Undefined(ContextRef ctx);
ValueRef Null(ContextRef ctx);
ValueRef Boolean(ContextRef ctx, bool value);
ValueRef Number(ContextRef ctx, double value);

// What kind of value script holds; kOther is an object, a symbol or a big integer, which native
// code holds by reference.
enum class ValueType { kUndefined, kNull, kBoolean, kNumber, kString, kOther };
ValueType TypeOf(ContextRef ctx, ValueRef value);
bool ToBoolean(ContextRef ctx, ValueRef value);

bool IsNull(ContextRef ctx, ValueRef value);
bool IsNumber(ContextRef ctx, ValueRef value);
bool IsObject(ContextRef ctx, ValueRef value);
// Whether script can call the value.
bool IsFunction(ContextRef ctx, ValueRef value);
bool IsDate(ContextRef ctx, ValueRef value);
bool IsArray(ContextRef ctx, ValueRef value);
// Number(value) as script computes it; NaN when that throws.
double ToNumber(ContextRef ctx, ValueRef value);

// The property, or null when reading it throws.
ValueRef GetProperty(ContextRef ctx, ObjectRef object, const char* name);
// Attributes shape a property that is new; one that exists is assigned as script assigns it.
// What the assignment throws goes to `exception` where one is given.
void SetProperty(ContextRef ctx, ObjectRef object, const char* name, ValueRef value,
                 PropertyAttributes attributes = kAttributeNone, ValueRef* exception = nullptr);
// Whether the object or its prototype chain has the property.
bool HasProperty(ContextRef ctx, ObjectRef object, const char* name);

// The property calls by a key that script made (a string, a number or a symbol) and by index:
// what a getter, a proxy or a refused delete throws goes to `exception` (and the result is then
// null or false).
ValueRef GetPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception);
// As SetProperty, by a key script made.
void SetPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef value,
                       PropertyAttributes attributes, ValueRef* exception);
bool HasPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception);
bool DeletePropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception);
ValueRef GetPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception);
void SetPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef value,
                        ValueRef* exception);
bool HasPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception);
bool DeletePropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception);

ValueRef PrototypeOf(ContextRef ctx, ObjectRef object);
void SetPrototype(ContextRef ctx, ObjectRef object, ValueRef prototype);

// A plain object, or one of `objectClass` carrying `data` (which the object does not own).
ObjectRef MakeObject(ContextRef ctx, ClassRef objectClass = nullptr, void* data = nullptr);
ObjectRef MakeArray(ContextRef ctx, const std::vector<ValueRef>& elements);
bool IsObjectOfClass(ContextRef ctx, ValueRef value, ClassRef objectClass);
void* DataOf(ObjectRef object);
void SetData(ObjectRef object, void* data);

// A class of `className` with these static members (either list may be null), and its release.
ClassRef MakeClass(const char* className, const ClassFunction* functions,
                   const ClassProperty* values, FinalizeCallback finalize = nullptr);
// A class whose objects native code answers for as a whole: script can call them (when
// `callAsFunction` is given), and every read or assignment of a property the object does not
// hold itself asks `getProperty` or `setProperty` first (null or false: not handled, script's
// own lookup or assignment goes on).
struct ClassHooks {
  FunctionCallback callAsFunction = nullptr;
  GetterCallback getProperty = nullptr;
  SetterCallback setProperty = nullptr;
  FinalizeCallback finalize = nullptr;
};
ClassRef MakeHookedClass(const char* className, const ClassHooks& hooks);
void ReleaseClass(ClassRef objectClass);

// Keeps a value from the collector while native code holds it; the two calls pair up.
void Protect(ContextRef ctx, ValueRef value);
void Unprotect(ContextRef ctx, ValueRef value);

// Runs `code` as a script of `url` (empty: none) whose first line is line `line` of that
// resource: its completion value, or null with what it threw in `exception`.
ValueRef EvaluateScript(ContextRef ctx, const CefString& code, const CefString& url, int line,
                        ValueRef* exception);
// Calls `function` with `thisObject` (null: none); null with what it threw in `exception`.
ValueRef CallAsFunction(ContextRef ctx, ObjectRef function, ObjectRef thisObject,
                        std::size_t argumentCount, const ValueRef arguments[], ValueRef* exception);
// JSON.stringify(value): nothing when the value has no JSON form (undefined, a function) or
// the conversion throws (then `exception` holds what it threw).
std::optional<std::string> JsonText(ContextRef ctx, ValueRef value, ValueRef* exception);

// Where a thrown value was made, as a page is told it on either engine: the URL, line and
// column of the innermost frame of script, and the stack, one "function@url:line:column" per
// frame, innermost first ("global code" for a script's top level, no name for an anonymous
// function, "[native code]" for a native function's frame). Empty for what is not an error.
struct ErrorLocation {
  std::string url;
  int line = 0;
  int column = 0;
  std::string stack;
};
ErrorLocation LocationOf(ContextRef ctx, ValueRef exception);

// A new error of the global constructor named `type`, or an Error if the page has none.
ValueRef MakeError(ContextRef ctx, const char* type, const char* message);
// A new Error of the engine's own, whatever the page made of its global `Error`.
ValueRef MakeEngineError(ContextRef ctx, const CefString& message);

// Tells the collector of memory that native objects the context's wrappers hold take, which it
// cannot see, so that it does not put off collecting them for ever.
void ReportExtraMemory(ContextRef ctx, std::size_t bytes);
// A full collection of the context's group that is over when this returns.
void CollectGarbageNow(ContextRef ctx);

// The group of contexts native code makes its contexts in; the two calls pair up.
ContextGroupRef MakeContextGroup();
void ReleaseContextGroup(ContextGroupRef group);
// A global context in `group` whose global object has the members of `globalClass` (null: a
// plain one); retained and released in pairs, the first reference being the maker's.
GlobalContextRef MakeGlobalContext(ContextGroupRef group, ClassRef globalClass);
GlobalContextRef RetainGlobalContext(GlobalContextRef ctx);
void ReleaseGlobalContext(GlobalContextRef ctx);
// The global context that `ctx` runs in, which identifies it among the contexts of a host.
GlobalContextRef GlobalContextOf(ContextRef ctx);
ObjectRef GlobalObjectOf(ContextRef ctx);
// Whether `code` is a script without syntax errors, checked in a context of its own in `group`.
bool CompilesAsScript(ContextGroupRef group, const CefString& code);

}  // namespace script
