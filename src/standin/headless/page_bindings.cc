#include "standin/headless/page_bindings.h"

#include "standin/headless/binding_classes.h"
#include "standin/headless/page_context.h"
#include "standin/script/script_operations.h"

namespace headless {

namespace {

void SetHidden(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  script::SetProperty(ctx, object, name, value,
                      kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete);
}

}  // namespace

PageBindings::PageBindings()
    : windowClass_(bindings::CreateWindowClass()),
      consoleClass_(bindings::CreateConsoleClass()),
      locationClass_(bindings::CreateLocationClass()),
      documentClass_(bindings::CreateDocumentClass()),
      elementClass_(bindings::CreateElementClass()) {}

PageBindings::~PageBindings() {
  for (JSClassRef jsClass :
       {windowClass_, consoleClass_, locationClass_, documentClass_, elementClass_}) {
    script::ReleaseClass(jsClass);
  }
}

void PageBindings::Install(PageContext& context) {
  JSContextRef ctx = context.js();
  JSObjectRef global = context.global();
  SetHidden(ctx, global, "window", global);
  SetHidden(ctx, global, "self", global);
  SetHidden(ctx, global, "console", script::MakeObject(ctx, consoleClass_, nullptr));
  context.SetLocation(script::MakeObject(ctx, locationClass_, nullptr));
}

JSObjectRef PageBindings::Wrap(PageContext& context, dom::Node& node) {
  if (node.wrapper) return node.wrapper;
  JSContextRef ctx = context.js();
  JSClassRef wrapperClass =
      node.type() == dom::NodeType::kDocument ? documentClass_ : elementClass_;
  JSObjectRef wrapper = script::MakeObject(ctx, wrapperClass, &node);
  script::Protect(ctx, wrapper);
  node.wrapper = wrapper;
  return wrapper;
}

dom::Node* PageBindings::NodeOf(JSContextRef ctx, JSValueRef value) const {
  if (!script::IsObjectOfClass(ctx, value, documentClass_) &&
      !script::IsObjectOfClass(ctx, value, elementClass_)) {
    return nullptr;
  }
  return static_cast<dom::Node*>(script::DataOf(const_cast<JSObjectRef>(value)));
}

void PageBindings::ReleaseWrappers(PageContext& context) {
  dom::Document& document = context.document();
  for (const auto& node : document.nodes()) {
    if (!node->wrapper) continue;
    script::SetData(node->wrapper, nullptr);
    script::Unprotect(context.js(), node->wrapper);
    node->wrapper = nullptr;
  }
  for (const auto& [wrapper, node] : document.TakeLooseWrappers()) {
    script::SetData(wrapper, nullptr);
  }
}

void PageBindings::CollectNodes(JSContextRef ctx, dom::Document& document, bool now) {
  if (!now && !document.WantsCollection()) return;
  const std::size_t held =
      document.Collect([ctx](dom::Node& node) { script::Unprotect(ctx, node.wrapper); });
  // The script engine does not see the nodes its wrappers hold, and would put off collecting
  // them for ever: it is told what they cost.
  script::ReportExtraMemory(ctx, held * sizeof(dom::Node));
}

void PageBindings::KeepWrapper(JSContextRef ctx, dom::Node& node, JSValueRef wrapper) {
  if (NodeOf(ctx, wrapper) != &node || !node.document().InTree(node)) return;
  JSObjectRef object = const_cast<JSObjectRef>(wrapper);
  if (node.document().ReclaimWrapper(node, object)) script::Protect(ctx, object);
}

}  // namespace headless
