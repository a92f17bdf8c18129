#include "standin/script/script_operations.h"

#include <string_view>

#include "standin/script/js_string.h"

// Exported by JavaScriptCore but not declared in its public headers. The synchronous
// collection is the only one that finishes before it returns (JSGarbageCollect only
// schedules one).
extern "C" void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace script {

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
