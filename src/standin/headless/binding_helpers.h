// What the callbacks of the page's script classes share: finding the page behind a call,
// reading arguments, making results and throwing the errors a browser throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/headless/dom.h"
#include "standin/script/js_string.h"
#include "standin/script/script_operations.h"
#include "standin/script/script_types.h"

namespace headless {

class PageContext;

namespace bindings {

// Property attributes of the classes' members: methods and settable properties may be
// replaced by page script but not deleted; the others may not be changed at all.
constexpr script::PropertyAttributes kReadOnly =
    script::kAttributeReadOnly | script::kAttributeDontEnum | script::kAttributeDontDelete;
constexpr script::PropertyAttributes kWritable =
    script::kAttributeDontEnum | script::kAttributeDontDelete;

// The page context running `ctx`, while it is valid.
PageContext* ContextOf(script::ContextRef ctx);

// Throws a new error of the global constructor named `type` (an Error if there is none).
void ThrowError(script::ContextRef ctx, script::ValueRef* exception, const char* type,
                const char* message);
// The TypeError a browser throws for a method or accessor called on the wrong kind of object.
script::ValueRef IllegalInvocation(script::ContextRef ctx, script::ValueRef* exception);

// The node a wrapper of the page running `ctx` stands for; null for other objects and values.
dom::Node* NodeOf(script::ContextRef ctx, script::ValueRef value);

// String(argument), or "undefined" when it was not passed, as browsers convert it.
std::string Argument(script::ContextRef ctx, size_t count, const script::ValueRef arguments[],
                     size_t index);

inline script::ValueRef StringValue(script::ContextRef ctx, std::string_view text) {
  return script::MakeString(ctx, text);
}
inline script::ValueRef StringValue(script::ContextRef ctx, const std::u16string& text) {
  return script::MakeString(ctx, std::u16string_view(text));
}

// The wrapper of a node, or null; an array of wrappers.
script::ValueRef NodeOrNull(script::ContextRef ctx, dom::Node* node);
script::ValueRef NodeArray(script::ContextRef ctx, const std::vector<dom::Node*>& nodes);

// The document's URL as text.
script::ValueRef PageUrl(script::ContextRef ctx);
// Navigates the page's frame to String(target), resolved against the document's URL.
void Navigate(script::ContextRef ctx, script::ValueRef target);

// The finalizer of the wrappers of nodes: a node outside the tree stays as long as one of its
// wrappers may still be used.
void NodeWrapperCollected(script::ObjectRef wrapper);

// Before a call that makes nodes: frees those of the page's document script can no longer reach.
void CollectNodes(script::ContextRef ctx, dom::Document& document);
// After a call that puts `node` into the tree: the wrapper script passed for it stands for it
// for good again, so properties script set on it stay.
void KeepWrapper(script::ContextRef ctx, dom::Node& node, script::ValueRef wrapper);

}  // namespace bindings
}  // namespace headless
