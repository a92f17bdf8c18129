// `document`, the wrapper of a document: its parts, title, URL and ready state, lookups and
// element creation.
#include <string>
#include <vector>

#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"
#include "standin/headless/page_context.h"

namespace headless::bindings {

namespace {

// Guards against page script calling a document method with another object as `this`. An element's
// wrapper gives null just as a plain object does, so document.createElement.call(div, "p") ends in
// the TypeError of IllegalInvocation.
dom::Node* DocumentNode(script::ContextRef ctx, script::ObjectRef object) {
  dom::Node* node = NodeOf(ctx, object);
  return node && node->type() == dom::NodeType::kDocument ? node : nullptr;
}

// EXPRESSION is pasted in where `ctx` and `document` are in scope, so the argument may use both;
// it is evaluated after the check on the object.
#define DOCUMENT_GETTER(NAME, EXPRESSION)                                                    \
  script::ValueRef NAME(script::ContextRef ctx, script::ObjectRef object, script::StringRef, \
                        script::ValueRef* exception) {                                       \
    dom::Node* node = DocumentNode(ctx, object);                                             \
    if (!node) return IllegalInvocation(ctx, exception);                                     \
    dom::Document& document = node->document();                                              \
    return EXPRESSION;                                                                       \
  }

DOCUMENT_GETTER(GetDocumentElement, NodeOrNull(ctx, document.DocumentElement()))
DOCUMENT_GETTER(GetHead, NodeOrNull(ctx, document.Head()))
DOCUMENT_GETTER(GetBody, NodeOrNull(ctx, document.Body()))
DOCUMENT_GETTER(GetTitle, StringValue(ctx, document.Title()))
#undef DOCUMENT_GETTER

script::ValueRef GetDocumentUrl(script::ContextRef ctx, script::ObjectRef, script::StringRef,
                                script::ValueRef*) {
  return PageUrl(ctx);
}

script::ValueRef GetReadyState(script::ContextRef ctx, script::ObjectRef, script::StringRef,
                               script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  // The state belongs to the page context rather than to the document node; without a valid
  // context the answer is "complete".
  return StringValue(ctx, context ? context->readyState() : "complete");
}

// Writes the text of the first title element in document order, making one at the end of the head
// when there is none. What the getter gives back can differ, since Title collapses white space:
// setting " a  b " reads back as "a b".
bool SetTitle(script::ContextRef ctx, script::ObjectRef object, script::StringRef,
              script::ValueRef value, script::ValueRef*) {
  dom::Node* node = DocumentNode(ctx, object);
  if (!node) return false;
  dom::Document& document = node->document();
  std::vector<dom::Node*> titles = document.ElementsByTagName(document.root(), "title");
  dom::Node* title = titles.empty() ? nullptr : titles.front();
  if (!title) {
    dom::Node* head = document.Head();
    // A document without a head has nowhere to put a title; the assignment counts as handled and
    // changes nothing.
    if (!head) return true;
    title = document.CreateElement("title");
    document.AppendChild(*head, *title);
  }
  document.SetText(*title, script::ValueToUtf8(ctx, value));
  return true;
}

script::ValueRef GetElementById(script::ContextRef ctx, script::ObjectRef,
                                script::ObjectRef thisObject, size_t count,
                                const script::ValueRef arguments[], script::ValueRef* exception) {
  dom::Node* node = DocumentNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  // A missing argument is looked up as the id "undefined" rather than raising an error.
  return NodeOrNull(ctx, node->document().ElementById(Argument(ctx, count, arguments, 0)));
}

script::ValueRef CreateElement(script::ContextRef ctx, script::ObjectRef,
                               script::ObjectRef thisObject, size_t count,
                               const script::ValueRef arguments[], script::ValueRef* exception) {
  dom::Node* node = DocumentNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  std::string tag = Argument(ctx, count, arguments, 0);
  // Refuses the empty name and characters that would end or break a tag in markup: "a b" and "a/b"
  // throw, while "my-card" passes and "DIV" goes on to be stored as "div".
  if (tag.empty() || tag.find_first_of(" \t\n\r\f<>/=\"'") != std::string::npos) {
    ThrowError(ctx, exception, "Error", "InvalidCharacterError: the tag name is not valid");
    return nullptr;
  }
  // This has to come before the node is made: a new element has no parent and no wrapper yet, so a
  // collection between its creation and NodeOrNull would free it.
  CollectNodes(ctx, node->document());
  return NodeOrNull(ctx, node->document().CreateElement(tag));
}

const script::ClassFunction kDocumentFunctions[] = {
    {"addEventListener", AddEventListener, kWritable},
    {"removeEventListener", RemoveEventListener, kWritable},
    {"getElementsByTagName", GetElementsByTagName, kWritable},
    {"getElementById", GetElementById, kWritable},
    {"createElement", CreateElement, kWritable},
    {"appendChild", AppendChild, kWritable},
    {nullptr, nullptr, 0},
};

const script::ClassProperty kDocumentValues[] = {
    {"documentElement", GetDocumentElement, nullptr, kReadOnly},
    {"head", GetHead, nullptr, kReadOnly},
    {"body", GetBody, nullptr, kReadOnly},
    {"title", GetTitle, SetTitle, kWritable},
    {"URL", GetDocumentUrl, nullptr, kReadOnly},
    {"readyState", GetReadyState, nullptr, kReadOnly},
    {"location", GetLocation, SetLocation, kWritable},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

// Accepts the wrapper of any node, not just a document's, and searches from that node. The result
// is an array filled at the time of the call, so later changes to the tree do not show in it.
script::ValueRef GetElementsByTagName(script::ContextRef ctx, script::ObjectRef,
                                      script::ObjectRef thisObject, size_t count,
                                      const script::ValueRef arguments[],
                                      script::ValueRef* exception) {
  dom::Node* node = NodeOf(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  return NodeArray(ctx,
                   node->document().ElementsByTagName(*node, Argument(ctx, count, arguments, 0)));
}

script::ClassRef CreateDocumentClass() {
  return script::MakeClass("HTMLDocument", kDocumentFunctions, kDocumentValues,
                           NodeWrapperCollected);
}

}  // namespace headless::bindings
