// `document`, the wrapper of a document: its parts, title, URL and ready state, lookups and
// element creation.
#include <string>
#include <vector>

#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"
#include "standin/headless/page_context.h"

namespace headless::bindings {

namespace {

dom::Node* DocumentNode(JSContextRef ctx, JSObjectRef object) {
  dom::Node* node = NodeOf(ctx, object);
  return node && node->type() == dom::NodeType::kDocument ? node : nullptr;
}

#define DOCUMENT_GETTER(NAME, EXPRESSION)                                                     \
  JSValueRef NAME(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) { \
    dom::Node* node = DocumentNode(ctx, object);                                              \
    if (!node) return IllegalInvocation(ctx, exception);                                      \
    dom::Document& document = node->document();                                               \
    return EXPRESSION;                                                                        \
  }

DOCUMENT_GETTER(GetDocumentElement, NodeOrNull(ctx, document.DocumentElement()))
DOCUMENT_GETTER(GetHead, NodeOrNull(ctx, document.Head()))
DOCUMENT_GETTER(GetBody, NodeOrNull(ctx, document.Body()))
DOCUMENT_GETTER(GetTitle, StringValue(ctx, document.Title()))
#undef DOCUMENT_GETTER

JSValueRef GetDocumentUrl(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return PageUrl(ctx);
}

JSValueRef GetReadyState(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  PageContext* context = ContextOf(ctx);
  return StringValue(ctx, context ? context->readyState() : "complete");
}

bool SetTitle(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  dom::Node* node = DocumentNode(ctx, object);
  if (!node) return false;
  dom::Document& document = node->document();
  std::vector<dom::Node*> titles = document.ElementsByTagName(document.root(), "title");
  dom::Node* title = titles.empty() ? nullptr : titles.front();
  if (!title) {
    dom::Node* head = document.Head();
    if (!head) return true;
    title = document.CreateElement("title");
    document.AppendChild(*head, *title);
  }
  document.SetText(*title, script::ValueToUtf8(ctx, value));
  return true;
}

JSValueRef GetElementById(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                          const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = DocumentNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  return NodeOrNull(ctx, node->document().ElementById(Argument(ctx, count, arguments, 0)));
}

JSValueRef CreateElement(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                         const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = DocumentNode(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  std::string tag = Argument(ctx, count, arguments, 0);
  if (tag.empty() || tag.find_first_of(" \t\n\r\f<>/=\"'") != std::string::npos) {
    ThrowError(ctx, exception, "Error", "InvalidCharacterError: the tag name is not valid");
    return nullptr;
  }
  CollectNodes(ctx, node->document());
  return NodeOrNull(ctx, node->document().CreateElement(tag));
}

const JSStaticFunction kDocumentFunctions[] = {
    {"addEventListener", AddEventListener, kWritable},
    {"removeEventListener", RemoveEventListener, kWritable},
    {"getElementsByTagName", GetElementsByTagName, kWritable},
    {"getElementById", GetElementById, kWritable},
    {"createElement", CreateElement, kWritable},
    {"appendChild", AppendChild, kWritable},
    {nullptr, nullptr, 0},
};

const JSStaticValue kDocumentValues[] = {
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

JSValueRef GetElementsByTagName(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                                const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = NodeOf(ctx, thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  return NodeArray(ctx,
                   node->document().ElementsByTagName(*node, Argument(ctx, count, arguments, 0)));
}

JSClassRef CreateDocumentClass() {
  return script::MakeClass("HTMLDocument", kDocumentFunctions, kDocumentValues,
                           NodeWrapperCollected);
}

}  // namespace headless::bindings
