// What the callbacks of the page's script classes share: finding the page behind a call,
// reading arguments, making results and throwing the errors a browser throws.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>
#include <vector>

#include "standin/headless/dom.h"
#include "standin/script/js_string.h"
#include "standin/script/script_operations.h"

namespace headless {

class PageContext;

namespace bindings {

// Property attributes of the classes' members: methods and settable properties may be
// replaced by page script but not deleted; the others may not be changed at all.
constexpr JSPropertyAttributes kReadOnly =
    kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete;
constexpr JSPropertyAttributes kWritable =
    kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete;

// The page context running `ctx`, while it is valid.
PageContext* ContextOf(JSContextRef ctx);

// Throws a new error of the global constructor named `type` (an Error if there is none).
void ThrowError(JSContextRef ctx, JSValueRef* exception, const char* type, const char* message);
// The TypeError a browser throws for a method or accessor called on the wrong kind of object.
JSValueRef IllegalInvocation(JSContextRef ctx, JSValueRef* exception);

// The node a wrapper of the page running `ctx` stands for; null for other objects and values.
dom::Node* NodeOf(JSContextRef ctx, JSValueRef value);

// String(argument), or "undefined" when it was not passed, as browsers convert it.
std::string Argument(JSContextRef ctx, size_t count, const JSValueRef arguments[], size_t index);

inline JSValueRef StringValue(JSContextRef ctx, std::string_view text) {
  return script::MakeString(ctx, text);
}
inline JSValueRef StringValue(JSContextRef ctx, const std::u16string& text) {
  return script::MakeString(ctx, std::u16string_view(text));
}

// The wrapper of a node, or null; an array of wrappers.
JSValueRef NodeOrNull(JSContextRef ctx, dom::Node* node);
JSValueRef NodeArray(JSContextRef ctx, const std::vector<dom::Node*>& nodes);

// The document's URL as text.
JSValueRef PageUrl(JSContextRef ctx);
// Navigates the page's frame to String(target), resolved against the document's URL.
void Navigate(JSContextRef ctx, JSValueRef target);

// The finalizer of the wrappers of nodes: a node outside the tree stays as long as one of its
// wrappers may still be used.
void NodeWrapperCollected(JSObjectRef wrapper);

// Before a call that makes nodes: frees those of the page's document script can no longer reach.
void CollectNodes(JSContextRef ctx, dom::Document& document);
// After a call that puts `node` into the tree: the wrapper script passed for it stands for it
// for good again, so properties script set on it stay.
void KeepWrapper(JSContextRef ctx, dom::Node& node, JSValueRef wrapper);

}  // namespace bindings
}  // namespace headless
