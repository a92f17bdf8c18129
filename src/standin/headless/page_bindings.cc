#include "standin/headless/page_bindings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "standin/headless/browser_impl.h"
#include "standin/script/js_string.h"
#include "standin/headless/renderer_core.h"
#include "standin/script/script_context.h"
#include "standin/headless/url.h"

namespace headless {

namespace {

ContextImpl* ContextOf(JSContextRef ctx) {
  RendererCore* core = RendererCore::Current();
  ContextImpl* context = core ? core->ContextFor(ctx) : nullptr;
  return context && context->IsValid() ? context : nullptr;
}

void ThrowError(JSContextRef ctx, JSValueRef* exception, const char* type, const char* message) {
  JsString name(type);
  JSValueRef constructor = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name.get(),
                                               nullptr);
  JSValueRef text = MakeString(ctx, std::string_view(message));
  if (constructor && JSValueIsObject(ctx, constructor)) {
    *exception = JSObjectCallAsConstructor(ctx, const_cast<JSObjectRef>(constructor), 1, &text,
                                           nullptr);
  }
  if (!*exception) *exception = JSObjectMakeError(ctx, 1, &text, nullptr);
}

JSValueRef IllegalInvocation(JSContextRef ctx, JSValueRef* exception) {
  ThrowError(ctx, exception, "TypeError", "Illegal invocation");
  return nullptr;
}

dom::Node* NodeOf(JSObjectRef object) { return static_cast<dom::Node*>(JSObjectGetPrivate(object)); }

std::string Argument(JSContextRef ctx, size_t count, const JSValueRef arguments[], size_t index) {
  if (index >= count) return "undefined";
  return ValueToUtf8(ctx, arguments[index]);
}

JSValueRef Text(JSContextRef ctx, std::string_view text) { return MakeString(ctx, text); }
JSValueRef Text(JSContextRef ctx, const std::u16string& text) {
  return MakeString(ctx, std::u16string_view(text));
}

JSValueRef NodeOrNull(JSContextRef ctx, dom::Node* node) {
  ContextImpl* context = ContextOf(ctx);
  if (!node || !context) return JSValueMakeNull(ctx);
  return context->core().bindings().Wrap(*context, *node);
}

JSValueRef NodeArray(JSContextRef ctx, const std::vector<dom::Node*>& nodes) {
  ContextImpl* context = ContextOf(ctx);
  std::vector<JSValueRef> values;
  if (context) {
    values.reserve(nodes.size());
    for (dom::Node* node : nodes) values.push_back(context->core().bindings().Wrap(*context, *node));
  }
  return JSObjectMakeArray(ctx, values.size(), values.data(), nullptr);
}

// --- window ---

EventTarget TargetOf(JSObjectRef thisObject) {
  dom::Node* node = thisObject ? NodeOf(thisObject) : nullptr;
  return node && node->type() == dom::NodeType::kDocument ? EventTarget::kDocument
                                                          : EventTarget::kWindow;
}

JSValueRef AddEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                            const JSValueRef arguments[], JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  if (context && count >= 2 && JSValueIsObject(ctx, arguments[1]) &&
      JSObjectIsFunction(ctx, const_cast<JSObjectRef>(arguments[1]))) {
    context->AddListener(TargetOf(thisObject), Argument(ctx, count, arguments, 0),
                         const_cast<JSObjectRef>(arguments[1]));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef RemoveEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject,
                               size_t count, const JSValueRef arguments[], JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  if (context && count >= 2 && JSValueIsObject(ctx, arguments[1])) {
    context->RemoveListener(TargetOf(thisObject),
                            Argument(ctx, count, arguments, 0),
                            const_cast<JSObjectRef>(arguments[1]));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef SetTimeout(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                      const JSValueRef arguments[], JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  if (!context || count == 0) return JSValueMakeNumber(ctx, 0);
  double delay = count > 1 ? JSValueToNumber(ctx, arguments[1], nullptr) : 0;
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  std::vector<JSValueRef> extra(arguments + std::min<size_t>(count, 2), arguments + count);
  int id = context->AddTimer(arguments[0], std::move(extra),
                             static_cast<std::int64_t>(std::min(delay, 2147483647.0)));
  return JSValueMakeNumber(ctx, id);
}

JSValueRef ClearTimeout(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                        const JSValueRef arguments[], JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  if (context && count > 0 && JSValueIsNumber(ctx, arguments[0])) {
    double id = JSValueToNumber(ctx, arguments[0], nullptr);
    if (id >= 1 && id <= 2147483647.0) context->ClearTimer(static_cast<int>(id));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef GetDocument(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  return context ? NodeOrNull(ctx, &context->document().root()) : JSValueMakeNull(ctx);
}

JSValueRef GetLocation(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  if (!context || !context->location()) return JSValueMakeNull(ctx);
  return context->location();
}

void Navigate(JSContextRef ctx, JSValueRef target) {
  ContextImpl* context = ContextOf(ctx);
  if (!context || !context->frame()) return;
  context->core().NavigateFromPage(*context->frame(), ValueToUtf8(ctx, target));
}

bool SetLocation(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef value, JSValueRef*) {
  Navigate(ctx, value);
  return true;
}

// --- console ---

template <const char* Level>
JSValueRef ConsoleWrite(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                        const JSValueRef arguments[], JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  if (!context) return JSValueMakeUndefined(ctx);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += ValueToUtf8(ctx, arguments[i]);
  }
  context->core().Console(*context, Level, text);
  return JSValueMakeUndefined(ctx);
}

constexpr char kLog[] = "log";
constexpr char kInfo[] = "info";
constexpr char kWarn[] = "warn";
constexpr char kError[] = "error";

// --- location ---

JSValueRef GetHref(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  return Text(ctx, context ? context->url() : std::string());
}

JSValueRef LocationToString(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                            JSValueRef*) {
  return GetHref(ctx, nullptr, nullptr, nullptr);
}

JSValueRef LocationAssign(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                          const JSValueRef arguments[], JSValueRef*) {
  if (count > 0) Navigate(ctx, arguments[0]);
  return JSValueMakeUndefined(ctx);
}

// --- document ---

dom::Node* DocumentNode(JSObjectRef object) {
  dom::Node* node = NodeOf(object);
  return node && node->type() == dom::NodeType::kDocument ? node : nullptr;
}

#define DOCUMENT_GETTER(NAME, EXPRESSION)                                        \
  JSValueRef NAME(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) { \
    dom::Node* node = DocumentNode(object);                                     \
    if (!node) return IllegalInvocation(ctx, exception);                        \
    dom::Document& document = node->document();                                 \
    return EXPRESSION;                                                          \
  }

DOCUMENT_GETTER(GetDocumentElement, NodeOrNull(ctx, document.DocumentElement()))
DOCUMENT_GETTER(GetHead, NodeOrNull(ctx, document.Head()))
DOCUMENT_GETTER(GetBody, NodeOrNull(ctx, document.Body()))
DOCUMENT_GETTER(GetTitle, Text(ctx, document.Title()))
#undef DOCUMENT_GETTER

JSValueRef GetDocumentUrl(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return GetHref(ctx, nullptr, nullptr, nullptr);
}

JSValueRef GetReadyState(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  ContextImpl* context = ContextOf(ctx);
  return Text(ctx, context ? context->readyState() : "complete");
}

bool SetTitle(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  dom::Node* node = DocumentNode(object);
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
  document.SetText(*title, ValueToUtf8(ctx, value));
  return true;
}

JSValueRef GetElementsByTagName(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject,
                                size_t count, const JSValueRef arguments[],
                                JSValueRef* exception) {
  dom::Node* node = thisObject ? NodeOf(thisObject) : nullptr;
  if (!node) return IllegalInvocation(ctx, exception);
  return NodeArray(ctx, node->document().ElementsByTagName(*node, Argument(ctx, count, arguments, 0)));
}

JSValueRef GetElementById(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                          const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = thisObject ? DocumentNode(thisObject) : nullptr;
  if (!node) return IllegalInvocation(ctx, exception);
  return NodeOrNull(ctx, node->document().ElementById(Argument(ctx, count, arguments, 0)));
}

JSValueRef CreateElement(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                         const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = thisObject ? DocumentNode(thisObject) : nullptr;
  if (!node) return IllegalInvocation(ctx, exception);
  std::string tag = Argument(ctx, count, arguments, 0);
  if (tag.empty() || tag.find_first_of(" \t\n\r\f<>/=\"'") != std::string::npos) {
    ThrowError(ctx, exception, "Error", "InvalidCharacterError: the tag name is not valid");
    return nullptr;
  }
  return NodeOrNull(ctx, node->document().CreateElement(tag));
}

// --- elements ---

dom::Node* ElementNode(JSObjectRef object) {
  dom::Node* node = object ? NodeOf(object) : nullptr;
  return node && node->IsElement() ? node : nullptr;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

#define ELEMENT_GETTER(NAME, EXPRESSION)                                        \
  JSValueRef NAME(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) { \
    dom::Node* node = ElementNode(object);                                      \
    if (!node) return IllegalInvocation(ctx, exception);                        \
    return EXPRESSION;                                                          \
  }

std::string AttributeOr(const dom::Node& node, std::string_view name) {
  const std::string* value = node.GetAttribute(name);
  return value ? *value : std::string();
}

std::vector<dom::Node*> ElementChildren(const dom::Node& node) {
  std::vector<dom::Node*> elements;
  for (dom::Node* child : node.children()) {
    if (child->IsElement()) elements.push_back(child);
  }
  return elements;
}

ELEMENT_GETTER(GetTagName, Text(ctx, UpperCase(node->name())))
ELEMENT_GETTER(GetId, Text(ctx, AttributeOr(*node, "id")))
ELEMENT_GETTER(GetOuterHtml, Text(ctx, dom::OuterHtml(*node)))
ELEMENT_GETTER(GetInnerHtml, Text(ctx, dom::InnerHtml(*node)))
ELEMENT_GETTER(GetTextContent, Text(ctx, dom::TextContent(*node)))
ELEMENT_GETTER(GetChildren, NodeArray(ctx, ElementChildren(*node)))
ELEMENT_GETTER(GetParentNode, NodeOrNull(ctx, node->parent()))
#undef ELEMENT_GETTER

bool SetId(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  dom::Node* node = ElementNode(object);
  if (node) node->SetAttribute("id", ValueToUtf8(ctx, value));
  return node != nullptr;
}

bool SetInnerHtml(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value,
                  JSValueRef*) {
  dom::Node* node = ElementNode(object);
  if (node) node->document().SetInnerHtml(*node, ValueToUtf8(ctx, value));
  return node != nullptr;
}

bool SetTextContent(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value,
                    JSValueRef*) {
  dom::Node* node = ElementNode(object);
  if (node) {
    node->document().SetText(*node, JSValueIsNull(ctx, value) ? "" : ValueToUtf8(ctx, value));
  }
  return node != nullptr;
}

JSValueRef GetAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                        const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = ElementNode(thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  std::string name = Argument(ctx, count, arguments, 0);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string* value = node->GetAttribute(name);
  return value ? Text(ctx, *value) : JSValueMakeNull(ctx);
}

JSValueRef HasAttribute(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                        size_t count, const JSValueRef arguments[], JSValueRef* exception) {
  JSValueRef value = GetAttribute(ctx, function, thisObject, count, arguments, exception);
  return value ? JSValueMakeBoolean(ctx, !JSValueIsNull(ctx, value)) : nullptr;
}

JSValueRef SetAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                        const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = ElementNode(thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  node->SetAttribute(Argument(ctx, count, arguments, 0), Argument(ctx, count, arguments, 1));
  return JSValueMakeUndefined(ctx);
}

JSValueRef RemoveAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                           const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* node = ElementNode(thisObject);
  if (!node) return IllegalInvocation(ctx, exception);
  node->RemoveAttribute(Argument(ctx, count, arguments, 0));
  return JSValueMakeUndefined(ctx);
}

JSValueRef AppendChild(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                       const JSValueRef arguments[], JSValueRef* exception) {
  dom::Node* parent = thisObject ? NodeOf(thisObject) : nullptr;
  if (!parent) return IllegalInvocation(ctx, exception);
  dom::Node* child = count > 0 && JSValueIsObject(ctx, arguments[0])
                         ? NodeOf(const_cast<JSObjectRef>(arguments[0]))
                         : nullptr;
  if (!child) {
    ThrowError(ctx, exception, "TypeError", "appendChild needs a node of this document");
    return nullptr;
  }
  if (!parent->document().AppendChild(*parent, *child)) {
    ThrowError(ctx, exception, "Error",
               "HierarchyRequestError: the node cannot be inserted here");
    return nullptr;
  }
  return arguments[0];
}

constexpr JSPropertyAttributes kReadOnly =
    kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete;
constexpr JSPropertyAttributes kWritable =
    kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete;

const JSStaticFunction kEventFunctions[] = {
    {"addEventListener", AddEventListener, kWritable},
    {"removeEventListener", RemoveEventListener, kWritable},
};

const JSStaticFunction kWindowFunctions[] = {
    kEventFunctions[0],
    kEventFunctions[1],
    {"setTimeout", SetTimeout, kWritable},
    {"clearTimeout", ClearTimeout, kWritable},
    {nullptr, nullptr, 0},
};

const JSStaticValue kWindowValues[] = {
    {"document", GetDocument, nullptr, kReadOnly},
    {"location", GetLocation, SetLocation, kWritable},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kConsoleFunctions[] = {
    {"log", ConsoleWrite<kLog>, kWritable},     {"debug", ConsoleWrite<kLog>, kWritable},
    {"info", ConsoleWrite<kInfo>, kWritable},   {"warn", ConsoleWrite<kWarn>, kWritable},
    {"error", ConsoleWrite<kError>, kWritable}, {nullptr, nullptr, 0},
};

const JSStaticFunction kLocationFunctions[] = {
    {"toString", LocationToString, kWritable},
    {"assign", LocationAssign, kWritable},
    {"replace", LocationAssign, kWritable},
    {nullptr, nullptr, 0},
};

const JSStaticValue kLocationValues[] = {
    {"href", GetHref, SetLocation, kWritable},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kDocumentFunctions[] = {
    kEventFunctions[0],
    kEventFunctions[1],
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

const JSStaticFunction kElementFunctions[] = {
    {"getAttribute", GetAttribute, kWritable},
    {"setAttribute", SetAttribute, kWritable},
    {"hasAttribute", HasAttribute, kWritable},
    {"removeAttribute", RemoveAttribute, kWritable},
    {"appendChild", AppendChild, kWritable},
    {"getElementsByTagName", GetElementsByTagName, kWritable},
    {nullptr, nullptr, 0},
};

const JSStaticValue kElementValues[] = {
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

JSClassRef MakeClass(const char* name, const JSStaticFunction* functions,
                     const JSStaticValue* values) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = name;
  definition.staticFunctions = functions;
  definition.staticValues = values;
  return JSClassCreate(&definition);
}

void SetHidden(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  JsString key(name);
  JSObjectSetProperty(ctx, object, key.get(), value,
                      kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete, nullptr);
}

}  // namespace

PageBindings::PageBindings()
    : window_(MakeClass("Window", kWindowFunctions, kWindowValues)),
      console_(MakeClass("Console", kConsoleFunctions, nullptr)),
      location_(MakeClass("Location", kLocationFunctions, kLocationValues)),
      document_(MakeClass("HTMLDocument", kDocumentFunctions, kDocumentValues)),
      element_(MakeClass("HTMLElement", kElementFunctions, kElementValues)) {}

PageBindings::~PageBindings() {
  for (JSClassRef jsClass : {window_, console_, location_, document_, element_}) {
    JSClassRelease(jsClass);
  }
}

void PageBindings::Install(ContextImpl& context) {
  JSContextRef ctx = context.js();
  JSObjectRef global = context.global();
  SetHidden(ctx, global, "window", global);
  SetHidden(ctx, global, "self", global);
  SetHidden(ctx, global, "console", JSObjectMake(ctx, console_, nullptr));
  context.SetLocation(JSObjectMake(ctx, location_, nullptr));
}

JSObjectRef PageBindings::Wrap(ContextImpl& context, dom::Node& node) {
  if (node.wrapper) return node.wrapper;
  JSContextRef ctx = context.js();
  JSClassRef wrapperClass = node.type() == dom::NodeType::kDocument ? document_ : element_;
  JSObjectRef wrapper = JSObjectMake(ctx, wrapperClass, &node);
  JSValueProtect(ctx, wrapper);
  node.wrapper = wrapper;
  return wrapper;
}

void PageBindings::ReleaseWrappers(ContextImpl& context) {
  for (const auto& node : context.document().nodes()) {
    if (!node->wrapper) continue;
    JSObjectSetPrivate(node->wrapper, nullptr);
    JSValueUnprotect(context.js(), node->wrapper);
    node->wrapper = nullptr;
  }
}

}  // namespace headless
