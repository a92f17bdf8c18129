#include "standin/headless/binding_helpers.h"

#include "standin/headless/page_bindings.h"
#include "standin/headless/page_context.h"
#include "standin/headless/renderer_core.h"

namespace headless::bindings {

PageContext* ContextOf(JSContextRef ctx) {
  RendererCore* core = RendererCore::Current();
  PageContext* context = core ? core->ContextFor(ctx) : nullptr;
  return context && context->IsValid() ? context : nullptr;
}

void ThrowError(JSContextRef ctx, JSValueRef* exception, const char* type, const char* message) {
  script::JsString name(type);
  JSValueRef constructor =
      JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name.get(), nullptr);
  JSValueRef text = script::MakeString(ctx, std::string_view(message));
  if (constructor && JSValueIsObject(ctx, constructor)) {
    *exception =
        JSObjectCallAsConstructor(ctx, const_cast<JSObjectRef>(constructor), 1, &text, nullptr);
  }
  if (!*exception) *exception = JSObjectMakeError(ctx, 1, &text, nullptr);
}

JSValueRef IllegalInvocation(JSContextRef ctx, JSValueRef* exception) {
  ThrowError(ctx, exception, "TypeError", "Illegal invocation");
  return nullptr;
}

dom::Node* NodeOf(JSContextRef ctx, JSValueRef value) {
  RendererCore* core = value ? RendererCore::Current() : nullptr;
  return core ? core->bindings().NodeOf(ctx, value) : nullptr;
}

std::string Argument(JSContextRef ctx, size_t count, const JSValueRef arguments[], size_t index) {
  if (index >= count) return "undefined";
  return script::ValueToUtf8(ctx, arguments[index]);
}

JSValueRef NodeOrNull(JSContextRef ctx, dom::Node* node) {
  PageContext* context = ContextOf(ctx);
  if (!node || !context) return JSValueMakeNull(ctx);
  return context->core().bindings().Wrap(*context, *node);
}

JSValueRef NodeArray(JSContextRef ctx, const std::vector<dom::Node*>& nodes) {
  PageContext* context = ContextOf(ctx);
  std::vector<JSValueRef> values;
  if (context) {
    values.reserve(nodes.size());
    for (dom::Node* node : nodes)
      values.push_back(context->core().bindings().Wrap(*context, *node));
  }
  return JSObjectMakeArray(ctx, values.size(), values.data(), nullptr);
}

JSValueRef PageUrl(JSContextRef ctx) {
  PageContext* context = ContextOf(ctx);
  return StringValue(ctx, context ? context->url() : std::string());
}

void Navigate(JSContextRef ctx, JSValueRef target) {
  PageContext* context = ContextOf(ctx);
  if (!context || !context->frame()) return;
  context->core().NavigateFromPage(*context->frame(), script::ValueToUtf8(ctx, target));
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

void NodeWrapperCollected(JSObjectRef wrapper) {
  // A released document's wrappers have no node any more.
  auto* node = static_cast<dom::Node*>(JSObjectGetPrivate(wrapper));
  if (node) node->document().WrapperCollected(wrapper);
}

void CollectNodes(JSContextRef ctx, dom::Document& document) {
  RendererCore* core = RendererCore::Current();
  if (core) core->bindings().CollectNodes(ctx, document);
}

void KeepWrapper(JSContextRef ctx, dom::Node& node, JSValueRef wrapper) {
  RendererCore* core = RendererCore::Current();
  if (core) core->bindings().KeepWrapper(ctx, node, wrapper);
}

}  // namespace headless::bindings
