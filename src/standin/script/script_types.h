// The handles and class tables of the script layer's interface, under names of its own: code on
// the script layer (an engine's bindings and page state) names these, never the engine's own
// types, and reaches values only through the layer's operations. They are the engine's own
// handles, so that crossing between the two costs nothing; this build's engine is
// JavaScriptCore, and code that needs it as such (adopting a frame's global context, say)
// includes it itself.
#pragma once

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
