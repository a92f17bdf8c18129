#include "standin/script/script_operations.h"

#include <string_view>

#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"

// Exported by JavaScriptCore but not declared in its public headers. The synchronous
// collection is the only one that finishes before it returns (JSGarbageCollect only
// schedules one).
extern "C" void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace script {

ValueRef Undefined(ContextRef ctx) { return JSValueMakeUndefined(ctx); }

ValueRef Null(ContextRef ctx) { return JSValueMakeNull(ctx); }

ValueRef Boolean(ContextRef ctx, bool value) { return JSValueMakeBoolean(ctx, value); }

ValueRef Number(ContextRef ctx, double value) { return JSValueMakeNumber(ctx, value); }

ValueType TypeOf(ContextRef ctx, ValueRef value) {
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined: return ValueType::kUndefined;
    case kJSTypeNull: return ValueType::kNull;
    case kJSTypeBoolean: return ValueType::kBoolean;
    case kJSTypeNumber: return ValueType::kNumber;
    case kJSTypeString: return ValueType::kString;
    default: return ValueType::kOther;
  }
}

bool ToBoolean(ContextRef ctx, ValueRef value) { return JSValueToBoolean(ctx, value); }

bool IsNull(ContextRef ctx, ValueRef value) { return JSValueIsNull(ctx, value); }

bool IsNumber(ContextRef ctx, ValueRef value) { return JSValueIsNumber(ctx, value); }

bool IsObject(ContextRef ctx, ValueRef value) { return value && JSValueIsObject(ctx, value); }

bool IsFunction(ContextRef ctx, ValueRef value) {
  return IsObject(ctx, value) && JSObjectIsFunction(ctx, const_cast<ObjectRef>(value));
}

bool IsDate(ContextRef ctx, ValueRef value) { return value && JSValueIsDate(ctx, value); }

bool IsArray(ContextRef ctx, ValueRef value) { return value && JSValueIsArray(ctx, value); }

double ToNumber(ContextRef ctx, ValueRef value) { return JSValueToNumber(ctx, value, nullptr); }

ObjectRef MakeObject(ContextRef ctx, ClassRef objectClass, void* data) {
  return JSObjectMake(ctx, objectClass, data);
}

bool IsObjectOfClass(ContextRef ctx, ValueRef value, ClassRef objectClass) {
  return JSValueIsObjectOfClass(ctx, value, objectClass);
}

void* DataOf(ObjectRef object) { return JSObjectGetPrivate(object); }

void SetData(ObjectRef object, void* data) { JSObjectSetPrivate(object, data); }

void ReleaseClass(ClassRef objectClass) { JSClassRelease(objectClass); }

void Protect(ContextRef ctx, ValueRef value) { JSValueProtect(ctx, value); }

void Unprotect(ContextRef ctx, ValueRef value) { JSValueUnprotect(ctx, value); }

ContextGroupRef MakeContextGroup() { return JSContextGroupCreate(); }

void ReleaseContextGroup(ContextGroupRef group) { JSContextGroupRelease(group); }

GlobalContextRef GlobalContextOf(ContextRef ctx) { return JSContextGetGlobalContext(ctx); }

ObjectRef GlobalObjectOf(ContextRef ctx) { return JSContextGetGlobalObject(ctx); }

JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, const char* name) {
  JsString key(name);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, key.get(), &exception);
  return exception ? nullptr : value;
}

void SetProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value,
                 JSPropertyAttributes attributes, JSValueRef* exception) {
  JsString key(name);
  JSObjectSetProperty(ctx, object, key.get(), value, attributes, exception);
}

bool HasProperty(ContextRef ctx, ObjectRef object, const char* name) {
  JsString key(name);
  return JSObjectHasProperty(ctx, object, key.get());
}

ValueRef GetPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception) {
  return JSObjectGetPropertyForKey(ctx, object, key, exception);
}

void SetPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef value,
                       PropertyAttributes attributes, ValueRef* exception) {
  JSObjectSetPropertyForKey(ctx, object, key, value, attributes, exception);
}

bool HasPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception) {
  return JSObjectHasPropertyForKey(ctx, object, key, exception);
}

bool DeletePropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception) {
  return JSObjectDeletePropertyForKey(ctx, object, key, exception);
}

ValueRef GetPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception) {
  return JSObjectGetPropertyAtIndex(ctx, object, index, exception);
}

void SetPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef value,
                        ValueRef* exception) {
  JSObjectSetPropertyAtIndex(ctx, object, index, value, exception);
}

bool HasPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception) {
  return HasPropertyForKey(ctx, object, JSValueMakeNumber(ctx, index), exception);
}

bool DeletePropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception) {
  return DeletePropertyForKey(ctx, object, JSValueMakeNumber(ctx, index), exception);
}

ValueRef PrototypeOf(ContextRef ctx, ObjectRef object) { return JSObjectGetPrototype(ctx, object); }

void SetPrototype(ContextRef ctx, ObjectRef object, ValueRef prototype) {
  JSObjectSetPrototype(ctx, object, prototype);
}

JSObjectRef MakeArray(JSContextRef ctx, const std::vector<JSValueRef>& elements) {
  return JSObjectMakeArray(ctx, elements.size(), elements.data(), nullptr);
}

JSClassRef MakeClass(const char* className, const JSStaticFunction* functions,
                     const JSStaticValue* values, JSObjectFinalizeCallback finalize) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = className;
  definition.staticFunctions = functions;
  definition.staticValues = values;
  definition.finalize = finalize;
  return JSClassCreate(&definition);
}

ClassRef MakeHookedClass(const char* className, const ClassHooks& hooks) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = className;
  definition.callAsFunction = hooks.callAsFunction;
  definition.getProperty = hooks.getProperty;
  definition.setProperty = hooks.setProperty;
  definition.finalize = hooks.finalize;
  return JSClassCreate(&definition);
}

ValueRef EvaluateScript(ContextRef ctx, const CefString& code, const CefString& url, int line,
                        ValueRef* exception) {
  JsString script(code);
  JsString source(url);
  *exception = nullptr;
  ValueRef result =
      JSEvaluateScript(ctx, script.get(), nullptr, url.empty() ? nullptr : source.get(),
                       line < 1 ? 1 : line, exception);
  return *exception ? nullptr : result;
}

ValueRef CallAsFunction(ContextRef ctx, ObjectRef function, ObjectRef thisObject,
                        std::size_t argumentCount, const ValueRef arguments[],
                        ValueRef* exception) {
  *exception = nullptr;
  ValueRef result =
      JSObjectCallAsFunction(ctx, function, thisObject, argumentCount, arguments, exception);
  return *exception ? nullptr : result;
}

std::optional<std::string> JsonText(ContextRef ctx, ValueRef value, ValueRef* exception) {
  *exception = nullptr;
  JSStringRef json = JSValueCreateJSONString(ctx, value, 0, exception);
  if (!json) return std::nullopt;
  return JsString::Adopt(json).ToUtf8();
}

ErrorLocation LocationOf(ContextRef ctx, ValueRef exception) {
  ErrorLocation location;
  location.url = StringProperty(ctx, exception, "sourceURL");
  location.line = static_cast<int>(NumberProperty(ctx, exception, "line", 0));
  location.column = static_cast<int>(NumberProperty(ctx, exception, "column", 0));
  location.stack = StringProperty(ctx, exception, "stack");
  return location;
}

GlobalContextRef MakeGlobalContext(ContextGroupRef group, ClassRef globalClass) {
  return JSGlobalContextCreateInGroup(group, globalClass);
}

GlobalContextRef RetainGlobalContext(GlobalContextRef ctx) { return JSGlobalContextRetain(ctx); }

void ReleaseGlobalContext(GlobalContextRef ctx) { JSGlobalContextRelease(ctx); }

JSValueRef MakeError(JSContextRef ctx, const char* type, const char* message) {
  JSValueRef constructor = GetProperty(ctx, JSContextGetGlobalObject(ctx), type);
  JSValueRef text = MakeString(ctx, std::string_view(message));
  JSValueRef error = nullptr;
  if (IsObject(ctx, constructor)) {
    error = JSObjectCallAsConstructor(ctx, const_cast<JSObjectRef>(constructor), 1, &text, nullptr);
  }
  return error ? error : JSObjectMakeError(ctx, 1, &text, nullptr);
}

ValueRef MakeEngineError(ContextRef ctx, const CefString& message) {
  JSValueRef text = MakeString(ctx, message);
  return JSObjectMakeError(ctx, 1, &text, nullptr);
}

void ReportExtraMemory(JSContextRef ctx, std::size_t bytes) { JSReportExtraMemoryCost(ctx, bytes); }

void CollectGarbageNow(JSContextRef ctx) { JSSynchronousGarbageCollectForDebugging(ctx); }

bool CompilesAsScript(JSContextGroupRef group, const CefString& code) {
  JSGlobalContextRef scratch = JSGlobalContextCreateInGroup(group, nullptr);
  JsString script(code);
  bool compiles = JSCheckScriptSyntax(scratch, script.get(), nullptr, 1, nullptr);
  JSGlobalContextRelease(scratch);
  return compiles;
}

}  // namespace script
