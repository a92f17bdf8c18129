// What native bindings do with script values and objects beyond the engine interface: making
// and testing values, reading and defining properties, objects of a binding's own class with
// private data, protection from the collector, errors, and the collector itself. Bindings do
// these through here, never through the engine's own calls, so that one set of bindings can
// sit on any engine the script layer runs on.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <vector>

#include "engine/cef_string.h"

namespace script {

inline JSValueRef Undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }
inline JSValueRef Null(JSContextRef ctx) { return JSValueMakeNull(ctx); }
inline JSValueRef Boolean(JSContextRef ctx, bool value) { return JSValueMakeBoolean(ctx, value); }
inline JSValueRef Number(JSContextRef ctx, double value) { return JSValueMakeNumber(ctx, value); }

inline bool IsNull(JSContextRef ctx, JSValueRef value) { return JSValueIsNull(ctx, value); }
inline bool IsNumber(JSContextRef ctx, JSValueRef value) { return JSValueIsNumber(ctx, value); }
inline bool IsObject(JSContextRef ctx, JSValueRef value) {
  return value && JSValueIsObject(ctx, value);
}
// Whether script can call the value.
inline bool IsFunction(JSContextRef ctx, JSValueRef value) {
  return IsObject(ctx, value) && JSObjectIsFunction(ctx, const_cast<JSObjectRef>(value));
}
// Number(value) as script computes it; NaN when that throws.
inline double ToNumber(JSContextRef ctx, JSValueRef value) {
  return JSValueToNumber(ctx, value, nullptr);
}

// The property, or null when reading it throws.
JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, const char* name);
void SetProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value,
                 JSPropertyAttributes attributes = kJSPropertyAttributeNone);

// A plain object, or one of `objectClass` carrying `data` (which the object does not own).
inline JSObjectRef MakeObject(JSContextRef ctx, JSClassRef objectClass = nullptr,
                              void* data = nullptr) {
  return JSObjectMake(ctx, objectClass, data);
}
JSObjectRef MakeArray(JSContextRef ctx, const std::vector<JSValueRef>& elements);
inline bool IsObjectOfClass(JSContextRef ctx, JSValueRef value, JSClassRef objectClass) {
  return JSValueIsObjectOfClass(ctx, value, objectClass);
}
inline void* DataOf(JSObjectRef object) { return JSObjectGetPrivate(object); }
inline void SetData(JSObjectRef object, void* data) { JSObjectSetPrivate(object, data); }

// A class of `className` with these static members (either list may be null), and its release.
JSClassRef MakeClass(const char* className, const JSStaticFunction* functions,
                     const JSStaticValue* values, JSObjectFinalizeCallback finalize = nullptr);
inline void ReleaseClass(JSClassRef objectClass) { JSClassRelease(objectClass); }

// Keeps a value from the collector while native code holds it; the two calls pair up.
inline void Protect(JSContextRef ctx, JSValueRef value) { JSValueProtect(ctx, value); }
inline void Unprotect(JSContextRef ctx, JSValueRef value) { JSValueUnprotect(ctx, value); }

// A new error of the global constructor named `type`, or an Error if the page has none.
JSValueRef MakeError(JSContextRef ctx, const char* type, const char* message);

// Tells the collector of memory that native objects the context's wrappers hold take, which it
// cannot see, so that it does not put off collecting them for ever.
void ReportExtraMemory(JSContextRef ctx, std::size_t bytes);
// A full collection of the context's group that is over when this returns.
void CollectGarbageNow(JSContextRef ctx);

// The group of contexts native code makes its contexts in; the two calls pair up.
inline JSContextGroupRef MakeContextGroup() { return JSContextGroupCreate(); }
inline void ReleaseContextGroup(JSContextGroupRef group) { JSContextGroupRelease(group); }
// The global context that `ctx` runs in, which identifies it among the contexts of a host.
inline JSGlobalContextRef GlobalContextOf(JSContextRef ctx) { return JSContextGetGlobalContext(ctx); }
// Whether `code` is a script without syntax errors, checked in a context of its own in `group`.
bool CompilesAsScript(JSContextGroupRef group, const CefString& code);

}  // namespace script
