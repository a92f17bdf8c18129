// What native bindings do with script values and objects beyond the engine interface: making
// and testing values, reading and defining properties, objects of a binding's own class with
// private data, protection from the collector, errors, and the collector itself. Bindings do
// these through here, never through the engine's own calls, so that one set of bindings can
// sit on any engine the script layer runs on.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/cef_string.h"
#include "standin/script/script_types.h"

namespace script {

ValueRef Undefined(ContextRef ctx);
ValueRef Null(ContextRef ctx);
ValueRef Boolean(ContextRef ctx, bool value);
ValueRef Number(ContextRef ctx, double value);

bool IsNull(ContextRef ctx, ValueRef value);
bool IsNumber(ContextRef ctx, ValueRef value);
bool IsObject(ContextRef ctx, ValueRef value);
// Whether script can call the value.
bool IsFunction(ContextRef ctx, ValueRef value);
// Number(value) as script computes it; NaN when that throws.
double ToNumber(ContextRef ctx, ValueRef value);

// The property, or null when reading it throws.
ValueRef GetProperty(ContextRef ctx, ObjectRef object, const char* name);
void SetProperty(ContextRef ctx, ObjectRef object, const char* name, ValueRef value,
                 PropertyAttributes attributes = kAttributeNone);

// A plain object, or one of `objectClass` carrying `data` (which the object does not own).
ObjectRef MakeObject(ContextRef ctx, ClassRef objectClass = nullptr, void* data = nullptr);
ObjectRef MakeArray(ContextRef ctx, const std::vector<ValueRef>& elements);
bool IsObjectOfClass(ContextRef ctx, ValueRef value, ClassRef objectClass);
void* DataOf(ObjectRef object);
void SetData(ObjectRef object, void* data);

// A class of `className` with these static members (either list may be null), and its release.
ClassRef MakeClass(const char* className, const ClassFunction* functions,
                   const ClassProperty* values, FinalizeCallback finalize = nullptr);
void ReleaseClass(ClassRef objectClass);

// Keeps a value from the collector while native code holds it; the two calls pair up.
void Protect(ContextRef ctx, ValueRef value);
void Unprotect(ContextRef ctx, ValueRef value);

// A new error of the global constructor named `type`, or an Error if the page has none.
ValueRef MakeError(ContextRef ctx, const char* type, const char* message);

// Tells the collector of memory that native objects the context's wrappers hold take, which it
// cannot see, so that it does not put off collecting them for ever.
void ReportExtraMemory(ContextRef ctx, std::size_t bytes);
// A full collection of the context's group that is over when this returns.
void CollectGarbageNow(ContextRef ctx);

// The group of contexts native code makes its contexts in; the two calls pair up.
ContextGroupRef MakeContextGroup();
void ReleaseContextGroup(ContextGroupRef group);
// The global context that `ctx` runs in, which identifies it among the contexts of a host.
GlobalContextRef GlobalContextOf(ContextRef ctx);
ObjectRef GlobalObjectOf(ContextRef ctx);
// Whether `code` is a script without syntax errors, checked in a context of its own in `group`.
bool CompilesAsScript(ContextGroupRef group, const CefString& code);

}  // namespace script
