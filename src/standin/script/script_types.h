// The handles and class tables of the script layer's interface, under names of its own: code on
// the script layer (an engine's bindings and page state) names these, never the engine's own
// types, and reaches values only through the layer's operations. They are the engine's own
// handles, so that crossing between the two costs nothing. A library of the layer is built on one
// engine: JavaScriptCore, unless TESSALY_SCRIPT_QUICKJS selects QuickJS; code that needs the
// engine as such (adopting a frame's global context, say) includes it itself.
#pragma once

#if defined(TESSALY_SCRIPT_QUICKJS)

#include <quickjs.h>

#include <cstddef>

namespace script {

// One engine value held for native code; see quickjs_slots.h for how long a slot lives.
struct ValueSlot;
struct ClassRecord;

using ContextGroupRef = JSRuntime*;
using ContextRef = JSContext*;
using GlobalContextRef = JSContext*;
// A pointer to a value's slot; every object has at most one slot at a time, so that two handles
// of one object compare equal. Null stands for no value, never for script's null or undefined.
using ValueRef = const ValueSlot*;
using ObjectRef = ValueSlot*;
// A property's name as UTF-8, for the getters and setters of a class's members.
using StringRef = const char*;
using ClassRef = ClassRecord*;

using PropertyAttributes = unsigned;
constexpr PropertyAttributes kAttributeNone = 0;
constexpr PropertyAttributes kAttributeReadOnly = 1 << 1;
constexpr PropertyAttributes kAttributeDontEnum = 1 << 2;
constexpr PropertyAttributes kAttributeDontDelete = 1 << 3;

using FunctionCallback = ValueRef (*)(ContextRef ctx, ObjectRef function, ObjectRef thisObject,
                                      std::size_t argumentCount, const ValueRef arguments[],
                                      ValueRef* exception);
using GetterCallback = ValueRef (*)(ContextRef ctx, ObjectRef object, StringRef propertyName,
                                    ValueRef* exception);
using SetterCallback = bool (*)(ContextRef ctx, ObjectRef object, StringRef propertyName,
                                ValueRef value, ValueRef* exception);
using FinalizeCallback = void (*)(ObjectRef object);

struct ClassFunction {
  const char* name;
  FunctionCallback callAsFunction;
  PropertyAttributes attributes;
};
struct ClassProperty {
  const char* name;
  GetterCallback getProperty;
  SetterCallback setProperty;
  PropertyAttributes attributes;
};

}  // namespace script

#else

#include <JavaScriptCore/JavaScript.h>

namespace script {

using ContextGroupRef = JSContextGroupRef;
// The context a callback runs in, and the global context that owns it.
using ContextRef = JSContextRef;
using GlobalContextRef = JSGlobalContextRef;
// Null stands for no value (an exception out-parameter not set, a failed lookup), never for
// script's own null or undefined.
using ValueRef = JSValueRef;
using ObjectRef = JSObjectRef;
using StringRef = JSStringRef;
using ClassRef = JSClassRef;

using PropertyAttributes = JSPropertyAttributes;
constexpr PropertyAttributes kAttributeNone = kJSPropertyAttributeNone;
constexpr PropertyAttributes kAttributeReadOnly = kJSPropertyAttributeReadOnly;
constexpr PropertyAttributes kAttributeDontEnum = kJSPropertyAttributeDontEnum;
constexpr PropertyAttributes kAttributeDontDelete = kJSPropertyAttributeDontDelete;

// A native method: (context, the function, this, argument count, arguments, exception out).
using FunctionCallback = JSObjectCallAsFunctionCallback;
// A native accessor's halves: (context, object, property name, [value,] exception out).
using GetterCallback = JSObjectGetPropertyCallback;
using SetterCallback = JSObjectSetPropertyCallback;
// Called when the collector frees an object of a class; it may not call into script.
using FinalizeCallback = JSObjectFinalizeCallback;

// The rows of a class's member tables, each table ended by a row with a null name:
// {name, callback, attributes} and {name, getter, setter (or null), attributes}.
using ClassFunction = JSStaticFunction;
using ClassProperty = JSStaticValue;

}  // namespace script

#endif
