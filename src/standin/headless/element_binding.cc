// The wrappers of elements: tag name, id, markup and text, attributes, children.
#include <string>
#include <vector>

#include "standin/headless/ascii_case.h"
#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"
#include "standin/headless/html_serializer.h"

namespace headless::bindings {

namespace {

// Narrows NodeOf's answer to elements, so one null test covers both an object that yields no node
// and one that stands for a text, comment, doctype or document node.
dom::Node* ElementNode(script::ContextRef ctx, script::ObjectRef object) {
  dom::Node* node = NodeOf(ctx, object);
  return node && node->IsElement() ? node : nullptr;
}

// Each use defines one property getter. EXPRESSION is evaluated after the null test, so it may
// dereference `node` freely, and it can also use `ctx`; on a wrong `this` the getter raises the
// error instead.
#define ELEMENT_GETTER(NAME, EXPRESSION)                                                     \
  script::ValueRef NAME(script::ContextRef ctx, script::ObjectRef object, script::StringRef, \
                        script::ValueRef* exception) {                                       \
    dom::Node* node = ElementNode(ctx, object);                                              \
    if (!node) return IllegalInvocation(ctx, exception);                                     \
    return EXPRESSION;                                                                       \
  }

// Makes a missing attribute read the same as an empty one, which is what `id` wants; GetAttribute
// below has to keep the two apart and so does not use this.
std::string AttributeOr(const dom::Node& node, std::string_view name) {
  const std::string* value = node.GetAttribute(name);
  return value ? *value : std::string();
}

// Keeps tree order and drops text and comments: for `a<b></b><!--c--><i></i>` the result holds the
// b and i elements. The list is built anew on each call, so it does not follow later changes to
// the tree.
std::vector<dom::Node*> ElementChildren(const dom::Node& node) {
  std::vector<dom::Node*> elements;
  for (dom::Node* child : node.children()) {
    if (child->IsElement()) elements.push_back(child);
  }
  return elements;
}

// Names are stored in lower case, so a `div` element reports "DIV" here; `nodeName` shares this
// getter.
ELEMENT_GETTER(GetTagName, StringValue(ctx, AsciiUppercase(node->name())))
ELEMENT_GETTER(GetId, StringValue(ctx, AttributeOr(*node, "id")))
ELEMENT_GETTER(GetOuterHtml, StringValue(ctx, dom::OuterHtml(*node)))
ELEMENT_GETTER(GetInnerHtml, StringValue(ctx, dom::InnerHtml(*node)))
ELEMENT_GETTER(GetTextContent, StringValue(ctx, dom::TextContent(*node)))
ELEMENT_GETTER(GetChildren, NodeArray(ctx, ElementChildren(*node)))
ELEMENT_GETTER(GetParentNode, NodeOrNull(ctx, node->parent()))
#undef ELEMENT_GETTER

bool SetId(script::ContextRef ctx, script::ObjectRef object, script::StringRef,
           script::ValueRef value, script::ValueRef*) {
  // Setters raise no exception for a wrong object: they return false, and the value is then not
  // even converted.
  dom::Node* node = ElementNode(ctx, object);
  if (node) node->SetAttribute("id", script::ValueToUtf8(ctx, value));
  return node != nullptr;
}

bool SetInnerHtml(script::ContextRef ctx, script::ObjectRef object, script::StringRef,
                  script::ValueRef value, script::ValueRef*) {
  dom::Node* node = ElementNode(ctx, object);
  if (!node) return false;
  // Comes before the replacement, while the old children still hang from `node` and the new ones
  // have not been parsed yet.
  CollectNodes(ctx, node->document());
  node->document().SetInnerHtml(*node, script::ValueToUtf8(ctx, value));
  return true;
}

bool SetTextContent(script::ContextRef ctx, script::ObjectRef object, script::StringRef,
                    script::ValueRef value, script::ValueRef*) {
  dom::Node* node = ElementNode(ctx, object);
  if (!node) return false;
  CollectNodes(ctx, node->document());
  // Null empties the element; without this case it would go through the string conversion like
  // other values.
  node->document().SetText(*node,
                           script::IsNull(ctx, value) ? "" : script::ValueToUtf8(ctx, value));
  return true;
}

script::ValueRef GetAttribute(script::ContextRef ctx, script::ObjectRef,
                              script::ObjectRef thisObject, size_t count,
                              const script::ValueRef arguments[], script::ValueRef* exception) {
  dom::Node* node = ElementNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  // Lower-cased first, so `getAttribute("ID")` finds an attribute stored as `id`.
  const std::string* value = node->GetAttribute(AsciiLowercase(Argument(ctx, count, arguments, 0)));
  // An attribute that is present but empty gives "", an absent one gives null. HasAttribute relies
  // on this difference.
  return value ? StringValue(ctx, *value) : script::Null(ctx);
}

script::ValueRef HasAttribute(script::ContextRef ctx, script::ObjectRef function,
                              script::ObjectRef thisObject, size_t count,
                              const script::ValueRef arguments[], script::ValueRef* exception) {
  // Two kinds of null meet here. A null pointer means GetAttribute has raised an exception, and it
  // is passed on as it is; a script null means the attribute is absent and becomes false. An empty
  // value is neither, so it counts as present.
  script::ValueRef value = GetAttribute(ctx, function, thisObject, count, arguments, exception);
  return value ? script::Boolean(ctx, !script::IsNull(ctx, value)) : nullptr;
}

script::ValueRef SetAttribute(script::ContextRef ctx, script::ObjectRef,
                              script::ObjectRef thisObject, size_t count,
                              const script::ValueRef arguments[], script::ValueRef* exception) {
  dom::Node* node = ElementNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  node->SetAttribute(Argument(ctx, count, arguments, 0), Argument(ctx, count, arguments, 1));
  return script::Undefined(ctx);
}

script::ValueRef RemoveAttribute(script::ContextRef ctx, script::ObjectRef,
                                 script::ObjectRef thisObject, size_t count,
                                 const script::ValueRef arguments[], script::ValueRef* exception) {
  dom::Node* node = ElementNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  // Whether there was anything to remove is ignored: script gets undefined in both cases.
  node->RemoveAttribute(Argument(ctx, count, arguments, 0));
  return script::Undefined(ctx);
}

// The null row ends the table, since MakeClass is given no count; new functions go before it.
const script::ClassFunction kElementFunctions[] = {
    {"getAttribute", GetAttribute, kWritable},
    {"setAttribute", SetAttribute, kWritable},
    {"hasAttribute", HasAttribute, kWritable},
    {"removeAttribute", RemoveAttribute, kWritable},
    {"appendChild", AppendChild, kWritable},
    {"getElementsByTagName", GetElementsByTagName, kWritable},
    {nullptr, nullptr, 0},
};

// Columns are name, getter, setter and attributes. A property without a setter is marked
// kReadOnly, and the table needs its closing null row just as the one above does.
const script::ClassProperty kElementValues[] = {
    {"tagName", GetTagName, nullptr, kReadOnly},
    {"nodeName", GetTagName, nullptr, kReadOnly},
    {"id", GetId, SetId, kWritable},
    {"outerHTML", GetOuterHtml, nullptr, kReadOnly},
    {"innerHTML", GetInnerHtml, SetInnerHtml, kWritable},
    {"textContent", GetTextContent, SetTextContent, kWritable},
    {"children", GetChildren, nullptr, kReadOnly},
    {"parentNode", GetParentNode, nullptr, kReadOnly},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

// Takes its parent from NodeOf rather than ElementNode, so `this` need not be an element; whether
// the node can have children is left to Document::AppendChild.
script::ValueRef AppendChild(script::ContextRef ctx, script::ObjectRef,
                             script::ObjectRef thisObject, size_t count,
                             const script::ValueRef arguments[], script::ValueRef* exception) {
  dom::Node* parent = NodeOf(ctx, thisObject);
  if (!parent) return IllegalInvocation(ctx, exception);
  // The count is tested first because a call without arguments has no arguments[0] to read.
  dom::Node* child = count > 0 ? NodeOf(ctx, arguments[0]) : nullptr;
  if (!child) {
    ThrowError(ctx, exception, "TypeError", "appendChild needs a node of this document");
    return nullptr;
  }
  // Refused, for example, when `child` is an ancestor of `parent`, which would close a cycle, or
  // when `parent` is a text node. A child that already has a parent is moved, not copied.
  if (!parent->document().AppendChild(*parent, *child)) {
    ThrowError(ctx, exception, "Error", "HierarchyRequestError: the node cannot be inserted here");
    return nullptr;
  }
  // Must follow the append, which may just have brought `child` into the document's tree, where a
  // node's wrapper has to stay protected. The failing paths return before this and leave the
  // wrappers as they were.
  KeepWrapper(ctx, *parent, thisObject);
  KeepWrapper(ctx, *child, arguments[0]);
  // Script gets back the same object it passed in, so `p.appendChild(c) === c`.
  return arguments[0];
}

// Both tables have static storage and so remain valid for as long as the class may refer to them.
script::ClassRef CreateElementClass() {
  return script::MakeClass("HTMLElement", kElementFunctions, kElementValues, NodeWrapperCollected);
}

}  // namespace headless::bindings
