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

bool IsNull(ContextRef ctx, ValueRef value) { return JSValueIsNull(ctx, value); }

bool IsNumber(ContextRef ctx, ValueRef value) { return JSValueIsNumber(ctx, value); }

bool IsObject(ContextRef ctx, ValueRef value) { return value && JSValueIsObject(ctx, value); }

bool IsFunction(ContextRef ctx, ValueRef value) {
  return IsObject(ctx, value) && JSObjectIsFunction(ctx, const_cast<ObjectRef>(value));
}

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
                 JSPropertyAttributes attributes) {
  JsString key(name);
  JSObjectSetProperty(ctx, object, key.get(), value, attributes, nullptr);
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

JSValueRef MakeError(JSContextRef ctx, const char* type, const char* message) {
  JSValueRef constructor = GetProperty(ctx, JSContextGetGlobalObject(ctx), type);
  JSValueRef text = MakeString(ctx, std::string_view(message));
  JSValueRef error = nullptr;
  if (IsObject(ctx, constructor)) {
    error = JSObjectCallAsConstructor(ctx, const_cast<JSObjectRef>(constructor), 1, &text, nullptr);
  }
  return error ? error : JSObjectMakeError(ctx, 1, &text, nullptr);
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
