/*
 * Shared steps of the page's script bindings, which turn script values into nodes and text, and
 * nodes and URLs back into script values. Those that need the page find it through ContextOf,
 * which asks the current RendererCore. Without a valid page they give script null, an empty array
 * or an empty URL, or do nothing, and throw no error themselves.
 */
#include "standin/headless/binding_helpers.h"

#include "standin/headless/page_bindings.h"
#include "standin/headless/page_context.h"
#include "standin/headless/renderer_core.h"
#include "standin/script/script_operations.h"

namespace headless::bindings {

PageContext* ContextOf(script::ContextRef ctx) {
  RendererCore* core = RendererCore::Current();
  PageContext* context = core ? core->ContextFor(ctx) : nullptr;
  // A context that is found but not valid counts as none, so callers need only one null test.
  return context && context->IsValid() ? context : nullptr;
}

void ThrowError(script::ContextRef ctx, script::ValueRef* exception, const char* type,
                const char* message) {
  *exception = script::MakeError(ctx, type, message);
}

// Sets the exception and returns nullptr together, so a callback can return this call's result
// directly.
script::ValueRef IllegalInvocation(script::ContextRef ctx, script::ValueRef* exception) {
  ThrowError(ctx, exception, "TypeError", "Illegal invocation");
  return nullptr;
}

dom::Node* NodeOf(script::ContextRef ctx, script::ValueRef value) {
  // A null value and a missing core both end as nullptr, the same answer as for no node.
  RendererCore* core = value ? RendererCore::Current() : nullptr;
  return core ? core->bindings().NodeOf(ctx, value) : nullptr;
}

std::string Argument(script::ContextRef ctx, size_t count, const script::ValueRef arguments[],
                     size_t index) {
  // An argument left out reads as script's undefined does when made a string: with count 1, index
  // 1 gives "undefined".
  if (index >= count) return "undefined";
  return script::ValueToUtf8(ctx, arguments[index]);
}

script::ValueRef NodeOrNull(script::ContextRef ctx, dom::Node* node) {
  PageContext* context = ContextOf(ctx);
  if (!node || !context) return script::Null(ctx);
  return context->core().bindings().Wrap(*context, *node);
}

script::ValueRef NodeArray(script::ContextRef ctx, const std::vector<dom::Node*>& nodes) {
  PageContext* context = ContextOf(ctx);
  std::vector<script::ValueRef> values;
  // Without a valid page the array stays empty, even when `nodes` is not.
  if (context) {
    values.reserve(nodes.size());
    for (dom::Node* node : nodes)
      values.push_back(context->core().bindings().Wrap(*context, *node));
  }
  return script::MakeArray(ctx, values);
}

script::ValueRef PageUrl(script::ContextRef ctx) {
  PageContext* context = ContextOf(ctx);
  return StringValue(ctx, context ? context->url() : std::string());
}

void Navigate(script::ContextRef ctx, script::ValueRef target) {
  PageContext* context = ContextOf(ctx);
  if (!context || !context->frame()) return;
  context->core().NavigateFromPage(*context->frame(), script::ValueToUtf8(ctx, target));
}

void NodeWrapperCollected(script::ObjectRef wrapper) {
  // A released document's wrappers have no node any more.
  auto* node = static_cast<dom::Node*>(script::DataOf(wrapper));
  // No context is passed in, so the document is reached through the node itself.
  if (node) node->document().WrapperCollected(wrapper);
}

void CollectNodes(script::ContextRef ctx, dom::Document& document) {
  RendererCore* core = RendererCore::Current();
  if (core) core->bindings().CollectNodes(ctx, document);
}

void KeepWrapper(script::ContextRef ctx, dom::Node& node, script::ValueRef wrapper) {
  RendererCore* core = RendererCore::Current();
  if (core) core->bindings().KeepWrapper(ctx, node, wrapper);
}

}  // namespace headless::bindings
