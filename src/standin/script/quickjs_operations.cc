// The script layer's operations on QuickJS.
#include <limits>
#include <string>

#include "standin/script/js_string.h"
#include "standin/script/quickjs_slots.h"
#include "standin/script/script_operations.h"

namespace script {

ValueRef Undefined(ContextRef ctx) { return Adopt(ctx, JS_UNDEFINED); }

ValueRef Null(ContextRef ctx) { return Adopt(ctx, JS_NULL); }

ValueRef Boolean(ContextRef ctx, bool value) { return Adopt(ctx, JS_NewBool(ctx, value)); }

ValueRef Number(ContextRef ctx, double value) { return Adopt(ctx, JS_NewFloat64(ctx, value)); }

bool IsNull(ContextRef ctx, ValueRef value) { return value && JS_IsNull(value->value); }

bool IsNumber(ContextRef ctx, ValueRef value) { return value && JS_IsNumber(value->value); }

bool IsObject(ContextRef ctx, ValueRef value) { return value && JS_IsObject(value->value); }

bool IsFunction(ContextRef ctx, ValueRef value) {
  return IsObject(ctx, value) && JS_IsFunction(ctx, value->value);
}

double ToNumber(ContextRef ctx, ValueRef value) {
  double number = 0;
  if (JS_ToFloat64(ctx, &number, Peek(value)) < 0) {
    ClearException(ctx);
    return std::numeric_limits<double>::quiet_NaN();
  }
  return number;
}

ValueRef GetProperty(ContextRef ctx, ObjectRef object, const char* name) {
  JSValue value = JS_GetPropertyStr(ctx, Peek(object), name);
  if (JS_IsException(value)) {
    ClearException(ctx);
    return nullptr;
  }
  return Adopt(ctx, value);
}

void SetProperty(ContextRef ctx, ObjectRef object, const char* name, ValueRef value,
                 PropertyAttributes attributes) {
  JSValueConst target = Peek(object);
  JSAtom key = JS_NewAtom(ctx, name);
  // Attributes shape a property that is new; one that exists is assigned as script assigns it.
  int has = attributes == kAttributeNone ? 1 : JS_HasProperty(ctx, target, key);
  int result;
  if (has == 0) {
    int flags = 0;
    if (!(attributes & kAttributeReadOnly)) flags |= JS_PROP_WRITABLE;
    if (!(attributes & kAttributeDontEnum)) flags |= JS_PROP_ENUMERABLE;
    if (!(attributes & kAttributeDontDelete)) flags |= JS_PROP_CONFIGURABLE;
    result = JS_DefinePropertyValue(ctx, target, key, JS_DupValue(ctx, Peek(value)), flags);
  } else {
    result = has < 0 ? -1 : JS_SetProperty(ctx, target, key, JS_DupValue(ctx, Peek(value)));
  }
  if (result < 0) ClearException(ctx);
  JS_FreeAtom(ctx, key);
}

ObjectRef MakeArray(ContextRef ctx, const std::vector<ValueRef>& elements) {
  JSValue array = JS_NewArray(ctx);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    JS_SetPropertyUint32(ctx, array, static_cast<uint32_t>(i), JS_DupValue(ctx, Peek(elements[i])));
  }
  return Adopt(ctx, array);
}

void Protect(ContextRef ctx, ValueRef value) {
  if (value) SlotRegistry::Of(ctx).Protect(const_cast<ValueSlot*>(value));
}

void Unprotect(ContextRef ctx, ValueRef value) {
  if (value) SlotRegistry::Of(ctx).Unprotect(const_cast<ValueSlot*>(value));
}

ValueRef MakeError(ContextRef ctx, const char* type, const char* message) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue constructor = JS_GetPropertyStr(ctx, global, type);
  JS_FreeValue(ctx, global);
  if (JS_IsException(constructor)) ClearException(ctx);
  JSValue text = JS_NewString(ctx, message);
  JSValue error = JS_UNDEFINED;
  if (JS_IsObject(constructor)) {
    error = JS_CallConstructor(ctx, constructor, 1, &text);
    if (JS_IsException(error)) ClearException(ctx);
  }
  JS_FreeValue(ctx, constructor);
  if (!JS_IsObject(error)) {
    JS_FreeValue(ctx, error);
    error = JS_NewError(ctx);
    JS_DefinePropertyValueStr(ctx, error, "message", JS_DupValue(ctx, text),
                              JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  }
  JS_FreeValue(ctx, text);
  return Adopt(ctx, error);
}

// QuickJS counts native objects' memory only through its own allocator; nothing to tell it.
void ReportExtraMemory(ContextRef ctx, std::size_t bytes) {}

void CollectGarbageNow(ContextRef ctx) { JS_RunGC(JS_GetRuntime(ctx)); }

ContextGroupRef MakeContextGroup() {
  JSRuntime* runtime = JS_NewRuntime();
  JS_SetRuntimeOpaque(runtime, new SlotRegistry(runtime));
  return runtime;
}

void ReleaseContextGroup(ContextGroupRef group) {
  delete &SlotRegistry::Of(group);
  JS_FreeRuntime(group);
}

GlobalContextRef GlobalContextOf(ContextRef ctx) { return ctx; }

ObjectRef GlobalObjectOf(ContextRef ctx) { return Adopt(ctx, JS_GetGlobalObject(ctx)); }

bool CompilesAsScript(ContextGroupRef group, const CefString& code) {
  JSContext* scratch = JS_NewContext(group);
  std::string text = code.ToString();
  JSValue compiled = JS_Eval(scratch, text.c_str(), text.size(), "<syntax check>",
                             JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  bool compiles = !JS_IsException(compiled);
  if (!compiles) ClearException(scratch);
  JS_FreeValue(scratch, compiled);
  JS_FreeContext(scratch);
  return compiles;
}

}  // namespace script
