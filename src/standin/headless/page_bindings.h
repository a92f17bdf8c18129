// The page's script interface: `window` (the global object's class), `console`, `location`,
// timers, events, and the wrappers of the document and its elements. Each class has a file of
// its own (binding_classes.h); this one makes them and puts the page's objects in place.
#pragma once

#include "standin/headless/dom.h"
#include "standin/script/script_types.h"

namespace headless {

class PageContext;

class PageBindings {
 public:
  PageBindings();
  ~PageBindings();
  PageBindings(const PageBindings&) = delete;
  PageBindings& operator=(const PageBindings&) = delete;

  script::ClassRef windowClass() const { return windowClass_; }
  // Puts `window`, `self`, `console` and `location` on a new context's global object.
  void Install(PageContext& context);
  // The one wrapper of a node in its document's context.
  script::ObjectRef Wrap(PageContext& context, dom::Node& node);
  // The node a wrapper stands for; null for every other object (those native code made carry
  // data of their own) and for the wrappers of a released document.
  dom::Node* NodeOf(script::ContextRef ctx, script::ValueRef value) const;
  // Unhooks the wrappers of a context's document before the document goes.
  void ReleaseWrappers(PageContext& context);
  // Frees the nodes of the document that script can no longer reach, when it is time to. Call
  // it only where native code holds no node outside the tree that a wrapper or PinnedNodes
  // does not hold.
  // `now`: whatever was made since the last collection.
  void CollectNodes(script::ContextRef ctx, dom::Document& document, bool now = false);
  // `wrapper`, a live object script passed in, stands for `node` again for good when the node
  // is in the tree: its properties stay with the node.
  void KeepWrapper(script::ContextRef ctx, dom::Node& node, script::ValueRef wrapper);

 private:
  script::ClassRef windowClass_;
  script::ClassRef consoleClass_;
  script::ClassRef locationClass_;
  script::ClassRef documentClass_;
  script::ClassRef elementClass_;
};

}  // namespace headless
