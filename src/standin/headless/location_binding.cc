// `location`: the document's URL; assigning `href` or calling `assign`/`replace` navigates.
#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"

namespace headless::bindings {

namespace {

script::ValueRef GetHref(script::ContextRef ctx, script::ObjectRef, script::StringRef,
                         script::ValueRef*) {
  return PageUrl(ctx);
}

script::ValueRef LocationToString(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                                  size_t, const script::ValueRef[], script::ValueRef*) {
  return PageUrl(ctx);
}

script::ValueRef LocationAssign(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                                size_t count, const script::ValueRef arguments[],
                                script::ValueRef*) {
  if (count > 0) Navigate(ctx, arguments[0]);
  return script::Undefined(ctx);
}

const script::ClassFunction kLocationFunctions[] = {
    {"toString", LocationToString, kWritable},
    {"assign", LocationAssign, kWritable},
    {"replace", LocationAssign, kWritable},
    {nullptr, nullptr, 0},
};

const script::ClassProperty kLocationValues[] = {
    {"href", GetHref, SetLocation, kWritable},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

script::ClassRef CreateLocationClass() {
  return script::MakeClass("Location", kLocationFunctions, kLocationValues);
}

}  // namespace headless::bindings
