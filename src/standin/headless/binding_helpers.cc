#include "standin/headless/binding_helpers.h"

#include "standin/headless/page_bindings.h"
#include "standin/headless/page_context.h"
#include "standin/headless/renderer_core.h"
#include "standin/script/script_operations.h"

namespace headless::bindings {

PageContext* ContextOf(JSContextRef ctx) {
  RendererCore* core = RendererCore::Current();
  PageContext* context = core ? core->ContextFor(ctx) : nullptr;
  return context && context->IsValid() ? context : nullptr;
}

void ThrowError(JSContextRef ctx, JSValueRef* exception, const char* type, const char* message) {
  *exception = script::MakeError(ctx, type, message);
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
  if (!node || !context) return script::Null(ctx);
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
  return script::MakeArray(ctx, values);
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

void NodeWrapperCollected(JSObjectRef wrapper) {
  // A released document's wrappers have no node any more.
  auto* node = static_cast<dom::Node*>(script::DataOf(wrapper));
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
