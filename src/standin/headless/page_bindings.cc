#include "standin/headless/page_bindings.h"

#include "standin/headless/binding_classes.h"
#include "standin/headless/page_context.h"
#include "standin/script/js_string.h"

// Exported by JavaScriptCore but not declared in its public headers.
extern "C" void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);

namespace headless {

namespace {

void SetHidden(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  script::JsString key(name);
  JSObjectSetProperty(ctx, object, key.get(), value,
                      kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete, nullptr);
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
    JSClassRelease(jsClass);
  }
}

void PageBindings::Install(PageContext& context) {
  JSContextRef ctx = context.js();
  JSObjectRef global = context.global();
  SetHidden(ctx, global, "window", global);
  SetHidden(ctx, global, "self", global);
  SetHidden(ctx, global, "console", JSObjectMake(ctx, consoleClass_, nullptr));
  context.SetLocation(JSObjectMake(ctx, locationClass_, nullptr));
}

JSObjectRef PageBindings::Wrap(PageContext& context, dom::Node& node) {
  if (node.wrapper) return node.wrapper;
  JSContextRef ctx = context.js();
  JSClassRef wrapperClass =
      node.type() == dom::NodeType::kDocument ? documentClass_ : elementClass_;
  JSObjectRef wrapper = JSObjectMake(ctx, wrapperClass, &node);
  JSValueProtect(ctx, wrapper);
  node.wrapper = wrapper;
  return wrapper;
}

dom::Node* PageBindings::NodeOf(JSContextRef ctx, JSValueRef value) const {
  if (!JSValueIsObjectOfClass(ctx, value, documentClass_) &&
      !JSValueIsObjectOfClass(ctx, value, elementClass_)) {
    return nullptr;
  }
  return static_cast<dom::Node*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
}

void PageBindings::ReleaseWrappers(PageContext& context) {
  dom::Document& document = context.document();
  for (const auto& node : document.nodes()) {
    if (!node->wrapper) continue;
    JSObjectSetPrivate(node->wrapper, nullptr);
    JSValueUnprotect(context.js(), node->wrapper);
    node->wrapper = nullptr;
  }
  for (const auto& [wrapper, node] : document.TakeLooseWrappers()) {
    JSObjectSetPrivate(wrapper, nullptr);
  }
}

void PageBindings::CollectNodes(JSContextRef ctx, dom::Document& document, bool now) {
  if (!now && !document.WantsCollection()) return;
  const std::size_t held =
      document.Collect([ctx](dom::Node& node) { JSValueUnprotect(ctx, node.wrapper); });
  // The script engine does not see the nodes its wrappers hold, and would put off collecting
  // them for ever: it is told what they cost.
  JSReportExtraMemoryCost(ctx, held * sizeof(dom::Node));
}

void PageBindings::KeepWrapper(JSContextRef ctx, dom::Node& node, JSValueRef wrapper) {
  if (NodeOf(ctx, wrapper) != &node || !node.document().InTree(node)) return;
  JSObjectRef object = const_cast<JSObjectRef>(wrapper);
  if (node.document().ReclaimWrapper(node, object)) JSValueProtect(ctx, object);
}

}  // namespace headless
