#include "standin/script/script_value.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "standin/script/js_string.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_host.h"
#include "standin/script/script_operations.h"

namespace script {

namespace {

// Infinity equals its own truncation, so the finiteness test is what keeps it out.
bool IsIntegral(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// ECMAScript's ToUint32: the integer modulo 2^32, 0 for NaN and the infinities.
std::uint32_t ToUint32(double value) {
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(std::trunc(value), 4294967296.0);
  // fmod keeps the sign of its dividend: -1 stays -1 and becomes 4294967295 here, while
  // 4294967297.5 has already wrapped to 1.
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<std::uint32_t>(wrapped);
}

}  // namespace

void* V8ValueImpl::operator new(std::size_t size) {
  ScriptHost* host = ScriptHost::Current();
  void* block = host ? host->TakeValueStorage(size) : nullptr;
  // With no host, or none of its blocks free, the global allocator serves the request.
  return block ? block : ::operator new(size);
}

void V8ValueImpl::operator delete(void* block, std::size_t size) {
  ScriptHost* host = ScriptHost::Current();
  if (!host || !host->KeepValueStorage(block, size)) ::operator delete(block);
}

CefRefPtr<V8ValueImpl> V8ValueImpl::FromJS(ScriptContext& context, ValueRef value) {
  return Make(context, value, true);
}

CefRefPtr<V8ValueImpl> V8ValueImpl::FromCallArgument(ScriptContext& context, ValueRef value) {
  return Make(context, value, false);
}

void V8ValueImpl::KeepBeyondCall() {
  // Primitives have no context and stop at the first test. A single reference is the caller's own,
  // so native code kept nothing and protecting the value would be wasted work.
  if (context_ && !tracked_ && !HasOneRef() && context_->IsValid()) context_->Track(*this);
}

CefRefPtr<V8ValueImpl> V8ValueImpl::Make(ScriptContext& context, ValueRef value, bool track) {
  ContextRef ctx = context.js();
  switch (TypeOf(ctx, value)) {
    case ValueType::kUndefined: return Undefined();
    case ValueType::kNull: return Null();
    case ValueType::kBoolean: return Bool(ToBoolean(ctx, value));
    case ValueType::kNumber: return Number(ToNumber(ctx, value));
    case ValueType::kString: return String(CefString(ValueToU16(ctx, value)));
    case ValueType::kOther: break;
  }
  CefRefPtr<V8ValueImpl> result(new V8ValueImpl(Kind::kReference));
  result->context_ = &context;
  result->value_ = value;
  if (track) context.Track(*result);
  return result;
}

V8ValueImpl::~V8ValueImpl() {
  // Also runs for call arguments that were never tracked, so Untrack has to accept those.
  if (context_) context_->Untrack(*this);
}

ValueRef V8ValueImpl::ToJS(ContextRef ctx) const {
  switch (kind_) {
    case Kind::kUndefined: return script::Undefined(ctx);
    case Kind::kNull: return script::Null(ctx);
    case Kind::kBool: return script::Boolean(ctx, bool_);
    case Kind::kNumber: return script::Number(ctx, number_);
    case Kind::kString: return MakeString(ctx, string_);
    case Kind::kReference: return LiveContext() ? value_ : script::Undefined(ctx);
  }
  return script::Undefined(ctx);
}

ValueRef V8ValueImpl::ToJS(ContextRef ctx, const CefRefPtr<CefV8Value>& value) {
  if (!value) return script::Undefined(ctx);
  return static_cast<V8ValueImpl*>(value.get())->ToJS(ctx);
}

ScriptContext* V8ValueImpl::LiveContext() const {
  // The kind is tested first because primitives have a null context_, which the last test would
  // dereference.
  if (kind_ != Kind::kReference || !value_ || !context_->IsValid()) return nullptr;
  return context_.get();
}

ObjectRef V8ValueImpl::object() const {
  ScriptContext* context = LiveContext();
  if (!context || !script::IsObject(context->js(), value_)) return nullptr;
  return const_cast<ObjectRef>(value_);
}

bool V8ValueImpl::Failed(ContextRef ctx, ValueRef exception) {
  if (!exception) return false;
  exception_ = ExceptionImpl::FromJS(ctx, exception);
  return true;
}

bool V8ValueImpl::IsValid() { return kind_ != Kind::kReference || LiveContext() != nullptr; }

bool V8ValueImpl::IsInt() {
  // Negative zero compares equal to 0 but would lose its sign as an integer, so signbit rules it
  // out. 7.0 is both an int and an unsigned int, 3000000000 only the latter, -0.0 neither.
  return kind_ == Kind::kNumber && IsIntegral(number_) && number_ >= -2147483648.0 &&
         number_ <= 2147483647.0 && !(number_ == 0 && std::signbit(number_));
}

bool V8ValueImpl::IsUInt() {
  return kind_ == Kind::kNumber && IsIntegral(number_) && number_ >= 0 && number_ <= 4294967295.0 &&
         !(number_ == 0 && std::signbit(number_));
}

bool V8ValueImpl::IsDate() {
  ObjectRef js = object();
  return js && script::IsDate(context_->js(), js);
}

bool V8ValueImpl::IsArray() {
  ObjectRef js = object();
  return js && script::IsArray(context_->js(), js);
}

bool V8ValueImpl::IsFunction() {
  ObjectRef js = object();
  if (!js) return false;
  if (callable_ == Callable::kUnknown) {
    callable_ = script::IsFunction(context_->js(), js) ? Callable::kYes : Callable::kNo;
  }
  return callable_ == Callable::kYes;
}

bool V8ValueImpl::IsSame(CefRefPtr<CefV8Value> that) {
  if (!that) return false;
  auto* other = static_cast<V8ValueImpl*>(that.get());
  // The same wrapper matches before any comparison, so it equals itself even when it holds NaN or
  // its context has gone; two separate wrappers of NaN do not match.
  if (other == this) return true;
  if (other->kind_ != kind_) return false;
  switch (kind_) {
    case Kind::kUndefined:
    case Kind::kNull: return true;
    case Kind::kBool: return bool_ == other->bool_;
    case Kind::kNumber: return number_ == other->number_;
    case Kind::kString: return string_ == other->string_;
    // Compares identity: two wrappers of one object match, two objects with equal contents do not.
    case Kind::kReference: return LiveContext() && other->LiveContext() && value_ == other->value_;
  }
  return false;
}

std::int32_t V8ValueImpl::GetIntValue() {
  // Wraps instead of clamping: -1.5 truncates to -1, becomes 4294967295 and casts back to -1, and
  // 2147483648 gives -2147483648.
  return kind_ == Kind::kNumber ? static_cast<std::int32_t>(ToUint32(number_)) : 0;
}

std::uint32_t V8ValueImpl::GetUIntValue() { return kind_ == Kind::kNumber ? ToUint32(number_) : 0; }

bool V8ValueImpl::ClearException() {
  exception_ = nullptr;
  return true;
}

bool V8ValueImpl::HasValue(const CefString& key) {
  ObjectRef js = object();
  if (!js) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  bool has = HasPropertyForKey(ctx, js, context_->PropertyKey(key), &exception);
  return !Failed(ctx, exception) && has;
}

bool V8ValueImpl::HasValue(int index) {
  ObjectRef js = object();
  if (!js || index < 0) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  bool has = HasPropertyAtIndex(ctx, js, static_cast<unsigned>(index), &exception);
  return !Failed(ctx, exception) && has;
}

bool V8ValueImpl::DeleteValue(const CefString& key) {
  ObjectRef js = object();
  if (!js) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  bool deleted = DeletePropertyForKey(ctx, js, context_->PropertyKey(key), &exception);
  return !Failed(ctx, exception) && deleted;
}

bool V8ValueImpl::DeleteValue(int index) {
  ObjectRef js = object();
  if (!js || index < 0) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  bool deleted = DeletePropertyAtIndex(ctx, js, static_cast<unsigned>(index), &exception);
  return !Failed(ctx, exception) && deleted;
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(const CefString& key) {
  ObjectRef js = object();
  if (!js) return nullptr;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  ValueRef result = GetPropertyForKey(ctx, js, context_->PropertyKey(key), &exception);
  if (Failed(ctx, exception) || !result) return nullptr;
  return FromJS(*context_, result);
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index) {
  ObjectRef js = object();
  if (!js || index < 0) return nullptr;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  ValueRef result = GetPropertyAtIndex(ctx, js, static_cast<unsigned>(index), &exception);
  if (Failed(ctx, exception) || !result) return nullptr;
  return FromJS(*context_, result);
}

bool V8ValueImpl::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                           CefV8PropertyAttribute attribute) {
  ObjectRef js = object();
  if (!js || !value) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  bool defined = context_->DefineProperty(js, key, ToJS(ctx, value), attribute, &exception);
  return !Failed(ctx, exception) && defined;
}

bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
  ObjectRef js = object();
  if (!js || !value || index < 0) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  SetPropertyAtIndex(ctx, js, static_cast<unsigned>(index), ToJS(ctx, value), &exception);
  return !Failed(ctx, exception);
}

bool V8ValueImpl::GetKeys(std::vector<CefString>& keys) {
  ObjectRef js = object();
  if (!js) return false;
  ContextRef ctx = context_->js();
  ValueRef exception = nullptr;
  ValueRef names = context_->OwnKeys(js, &exception);
  if (Failed(ctx, exception) || !script::IsObject(ctx, names)) return false;
  auto array = const_cast<ObjectRef>(names);
  int count = static_cast<int>(NumberProperty(ctx, array, "length", 0));
  keys.clear();
  for (int i = 0; i < count; ++i) {
    ValueRef ignored = nullptr;
    ValueRef name = GetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), &ignored);
    keys.push_back(CefString(ValueToU16(ctx, name)));
  }
  return true;
}

bool V8ValueImpl::SetUserData(CefRefPtr<CefBase> userData) {
  ObjectRef js = object();
  if (!js) return false;
  return context_->host().nativeObjects().SetUserData(context_->js(), js, std::move(userData));
}

CefRefPtr<CefBase> V8ValueImpl::GetUserData() {
  ObjectRef js = object();
  if (!js) return nullptr;
  auto record = context_->host().nativeObjects().Find(context_->js(), js);
  return record ? record->userData : nullptr;
}

int V8ValueImpl::GetArrayLength() {
  if (!IsArray()) return 0;
  // IsArray has just shown that the context is live, so context_ and value_ can be used directly.
  return static_cast<int>(NumberProperty(context_->js(), value_, "length", 0));
}

CefString V8ValueImpl::GetFunctionName() {
  if (!IsFunction()) return {};
  // This is the `name` property, which script can redefine.
  return CefString(StringProperty(context_->js(), value_, "name"));
}

CefRefPtr<CefV8Handler> V8ValueImpl::GetFunctionHandler() {
  ObjectRef js = object();
  if (!js) return nullptr;
  auto record = context_->host().nativeObjects().Find(context_->js(), js);
  return record ? record->handler : nullptr;
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) {
  ScriptHost* host = ScriptHost::Current();
  // The call runs in the innermost context on the stack, not in the function's own. When nothing
  // is running there is none, and the result is null without an exception.
  ScriptContext* current = host ? host->CurrentContext() : nullptr;
  if (!current || !current->IsValid()) return nullptr;
  return Call(*current, std::move(object), arguments);
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                              CefRefPtr<CefV8Value> object,
                                                              const CefV8ValueList& arguments) {
  if (!context || !context->IsValid()) return nullptr;
  CefRefPtr<ScriptContext> target(static_cast<ScriptContext*>(context.get()));
  ScriptCallScope call(target->js());
  target->host().PushContext(*target, true);
  CefRefPtr<CefV8Value> result = Call(*target, std::move(object), arguments);
  target->host().PopContext();
  return result;
}

CefRefPtr<CefV8Value> V8ValueImpl::Call(ScriptContext& context, CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) {
  ObjectRef function = this->object();
  ContextRef ctx = context.js();
  if (!function || !IsFunction()) return nullptr;
  ObjectRef receiver = object ? static_cast<V8ValueImpl*>(object.get())->object() : nullptr;
  // Most calls pass a few arguments, which need no allocation.
  ValueRef few[8];
  std::vector<ValueRef> many;
  ValueRef* values = few;
  if (arguments.size() > std::size(few)) {
    many.resize(arguments.size());
    values = many.data();
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) values[i] = ToJS(ctx, arguments[i]);
  // The call may release this value's last other reference.
  CefRefPtr<V8ValueImpl> keep(this);
  ValueRef exception = nullptr;
  ValueRef result = CallAsFunction(ctx, function, receiver, arguments.size(), values, &exception);
  if (exception || !result) {
    exception_ = ExceptionImpl::FromJS(ctx, exception);
    return nullptr;
  }
  return FromJS(context, result);
}

}  // namespace script
