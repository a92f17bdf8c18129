// `window`, the global object's class: events, timers, `document` and `location`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"
#include "standin/headless/page_context.h"

namespace headless::bindings {

namespace {

EventTarget TargetOf(script::ContextRef ctx, script::ObjectRef thisObject) {
  dom::Node* node = NodeOf(ctx, thisObject);
  return node && node->type() == dom::NodeType::kDocument ? EventTarget::kDocument
                                                          : EventTarget::kWindow;
}

script::ValueRef SetTimeout(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                            size_t count, const script::ValueRef arguments[], script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  if (!context || count == 0) return script::Number(ctx, 0);
  double delay = count > 1 ? script::ToNumber(ctx, arguments[1]) : 0;
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  std::vector<script::ValueRef> extra(arguments + std::min<size_t>(count, 2), arguments + count);
  int id = context->AddTimer(arguments[0], std::move(extra),
                             static_cast<std::int64_t>(std::min(delay, 2147483647.0)));
  return script::Number(ctx, id);
}

script::ValueRef ClearTimeout(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                              size_t count, const script::ValueRef arguments[], script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  if (context && count > 0 && script::IsNumber(ctx, arguments[0])) {
    double id = script::ToNumber(ctx, arguments[0]);
    if (id >= 1 && id <= 2147483647.0) context->ClearTimer(static_cast<int>(id));
  }
  return script::Undefined(ctx);
}

script::ValueRef GetDocument(script::ContextRef ctx, script::ObjectRef, script::StringRef,
                             script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  return context ? NodeOrNull(ctx, &context->document().root()) : script::Null(ctx);
}

const script::ClassFunction kWindowFunctions[] = {
    {"addEventListener", AddEventListener, kWritable},
    {"removeEventListener", RemoveEventListener, kWritable},
    {"setTimeout", SetTimeout, kWritable},
    {"clearTimeout", ClearTimeout, kWritable},
    {nullptr, nullptr, 0},
};

const script::ClassProperty kWindowValues[] = {
    {"document", GetDocument, nullptr, kReadOnly},
    {"location", GetLocation, SetLocation, kWritable},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

script::ValueRef AddEventListener(script::ContextRef ctx, script::ObjectRef,
                                  script::ObjectRef thisObject, size_t count,
                                  const script::ValueRef arguments[], script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  if (context && count >= 2 && script::IsFunction(ctx, arguments[1])) {
    context->AddListener(TargetOf(ctx, thisObject), Argument(ctx, count, arguments, 0),
                         const_cast<script::ObjectRef>(arguments[1]));
  }
  return script::Undefined(ctx);
}

script::ValueRef RemoveEventListener(script::ContextRef ctx, script::ObjectRef,
                                     script::ObjectRef thisObject, size_t count,
                                     const script::ValueRef arguments[], script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  if (context && count >= 2 && script::IsObject(ctx, arguments[1])) {
    context->RemoveListener(TargetOf(ctx, thisObject), Argument(ctx, count, arguments, 0),
                            const_cast<script::ObjectRef>(arguments[1]));
  }
  return script::Undefined(ctx);
}

script::ValueRef GetLocation(script::ContextRef ctx, script::ObjectRef, script::StringRef,
                             script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  if (!context || !context->location()) return script::Null(ctx);
  return context->location();
}

bool SetLocation(script::ContextRef ctx, script::ObjectRef, script::StringRef,
                 script::ValueRef value, script::ValueRef*) {
  Navigate(ctx, value);
  return true;
}

script::ClassRef CreateWindowClass() {
  return script::MakeClass("Window", kWindowFunctions, kWindowValues);
}

}  // namespace headless::bindings
