#include "standin/headless/page_bindings.h"

#include "standin/headless/binding_classes.h"
#include "standin/headless/page_context.h"
#include "standin/script/script_operations.h"

namespace headless {

namespace {

void SetHidden(script::ContextRef ctx, script::ObjectRef object, const char* name,
               script::ValueRef value) {
  script::SetProperty(ctx, object, name, value,
                      script::kAttributeDontEnum | script::kAttributeDontDelete);
}

}  // namespace

PageBindings::PageBindings()
    : windowClass_(bindings::CreateWindowClass()),
      consoleClass_(bindings::CreateConsoleClass()),
      locationClass_(bindings::CreateLocationClass()),
      documentClass_(bindings::CreateDocumentClass()),
      elementClass_(bindings::CreateElementClass()) {}

PageBindings::~PageBindings() {
  for (script::ClassRef objectClass :
       {windowClass_, consoleClass_, locationClass_, documentClass_, elementClass_}) {
    script::ReleaseClass(objectClass);
  }
}

void PageBindings::Install(PageContext& context) {
  script::ContextRef ctx = context.js();
  script::ObjectRef global = context.global();
  SetHidden(ctx, global, "window", global);
  SetHidden(ctx, global, "self", global);
  SetHidden(ctx, global, "console", script::MakeObject(ctx, consoleClass_, nullptr));
  context.SetLocation(script::MakeObject(ctx, locationClass_, nullptr));
}

script::ObjectRef PageBindings::Wrap(PageContext& context, dom::Node& node) {
  if (node.wrapper) return node.wrapper;
  script::ContextRef ctx = context.js();
  script::ClassRef wrapperClass =
      node.type() == dom::NodeType::kDocument ? documentClass_ : elementClass_;
  script::ObjectRef wrapper = script::MakeObject(ctx, wrapperClass, &node);
  script::Protect(ctx, wrapper);
  node.wrapper = wrapper;
  return wrapper;
}

dom::Node* PageBindings::NodeOf(script::ContextRef ctx, script::ValueRef value) const {
  if (!script::IsObjectOfClass(ctx, value, documentClass_) &&
      !script::IsObjectOfClass(ctx, value, elementClass_)) {
    return nullptr;
  }
  return static_cast<dom::Node*>(script::DataOf(const_cast<script::ObjectRef>(value)));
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

void PageBindings::CollectNodes(script::ContextRef ctx, dom::Document& document, bool now) {
  if (!now && !document.WantsCollection()) return;
  const std::size_t held =
      document.Collect([ctx](dom::Node& node) { script::Unprotect(ctx, node.wrapper); });
  // The script engine does not see the nodes its wrappers hold, and would put off collecting
  // them for ever: it is told what they cost.
  script::ReportExtraMemory(ctx, held * sizeof(dom::Node));
}

void PageBindings::KeepWrapper(script::ContextRef ctx, dom::Node& node, script::ValueRef wrapper) {
  if (NodeOf(ctx, wrapper) != &node || !node.document().InTree(node)) return;
  script::ObjectRef object = const_cast<script::ObjectRef>(wrapper);
  if (node.document().ReclaimWrapper(node, object)) script::Protect(ctx, object);
}

}  // namespace headless
