// `location`: the document's URL; assigning `href` or calling `assign`/`replace` navigates.
#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"

namespace headless::bindings {

namespace {

JSValueRef GetHref(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) { return PageUrl(ctx); }

JSValueRef LocationToString(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                            JSValueRef*) {
  return PageUrl(ctx);
}

JSValueRef LocationAssign(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                          const JSValueRef arguments[], JSValueRef*) {
  if (count > 0) Navigate(ctx, arguments[0]);
  return script::Undefined(ctx);
}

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

}  // namespace

JSClassRef CreateLocationClass() {
  return script::MakeClass("Location", kLocationFunctions, kLocationValues);
}

}  // namespace headless::bindings
