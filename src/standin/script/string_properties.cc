// The properties native code reads as text or numbers, the same on every engine.
#include "standin/script/js_string.h"
#include "standin/script/script_operations.h"

namespace script {

namespace {

// The property, or null when the value is no object or reading the property throws.
ValueRef Property(ContextRef ctx, ValueRef object, const char* name) {
  if (!IsObject(ctx, object)) return nullptr;
  return GetProperty(ctx, const_cast<ObjectRef>(object), name);
}

}  // namespace

std::string StringProperty(ContextRef ctx, ValueRef object, const char* name) {
  ValueRef value = Property(ctx, object, name);
  if (!value || TypeOf(ctx, value) != ValueType::kString) return {};
  return ValueToUtf8(ctx, value);
}

double NumberProperty(ContextRef ctx, ValueRef object, const char* name, double fallback) {
  ValueRef value = Property(ctx, object, name);
  if (!value || !IsNumber(ctx, value)) return fallback;
  return ToNumber(ctx, value);
}

}  // namespace script
