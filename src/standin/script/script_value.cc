#include "standin/script/script_value.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "standin/script/js_string.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_host.h"

namespace script {

namespace {

bool IsIntegral(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// ECMAScript's ToUint32: the integer modulo 2^32, 0 for NaN and the infinities.
std::uint32_t ToUint32(double value) {
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(std::trunc(value), 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<std::uint32_t>(wrapped);
}

}  // namespace

void* V8ValueImpl::operator new(std::size_t size) {
  ScriptHost* host = ScriptHost::Current();
  void* block = host ? host->TakeValueStorage(size) : nullptr;
  return block ? block : ::operator new(size);
}

void V8ValueImpl::operator delete(void* block, std::size_t size) {
  ScriptHost* host = ScriptHost::Current();
  if (!host || !host->KeepValueStorage(block, size)) ::operator delete(block);
}

CefRefPtr<V8ValueImpl> V8ValueImpl::FromJS(ScriptContext& context, JSValueRef value) {
  return Make(context, value, true);
}

CefRefPtr<V8ValueImpl> V8ValueImpl::FromCallArgument(ScriptContext& context, JSValueRef value) {
  return Make(context, value, false);
}

void V8ValueImpl::KeepBeyondCall() {
  if (context_ && !tracked_ && !HasOneRef() && context_->IsValid()) context_->Track(*this);
}

CefRefPtr<V8ValueImpl> V8ValueImpl::Make(ScriptContext& context, JSValueRef value, bool track) {
  JSContextRef ctx = context.js();
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined: return Undefined();
    case kJSTypeNull: return Null();
    case kJSTypeBoolean: return Bool(JSValueToBoolean(ctx, value));
    case kJSTypeNumber: return Number(JSValueToNumber(ctx, value, nullptr));
    case kJSTypeString: return String(CefString(ValueToU16(ctx, value)));
    default: {
      CefRefPtr<V8ValueImpl> result(new V8ValueImpl(Kind::kReference));
      result->context_ = &context;
      result->value_ = value;
      if (track) context.Track(*result);
      return result;
    }
  }
}

V8ValueImpl::~V8ValueImpl() {
  if (context_) context_->Untrack(*this);
}

JSValueRef V8ValueImpl::ToJS(JSContextRef ctx) const {
  switch (kind_) {
    case Kind::kUndefined: return JSValueMakeUndefined(ctx);
    case Kind::kNull: return JSValueMakeNull(ctx);
    case Kind::kBool: return JSValueMakeBoolean(ctx, bool_);
    case Kind::kNumber: return JSValueMakeNumber(ctx, number_);
    case Kind::kString: return MakeString(ctx, string_);
    case Kind::kReference: return LiveContext() ? value_ : JSValueMakeUndefined(ctx);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef V8ValueImpl::ToJS(JSContextRef ctx, const CefRefPtr<CefV8Value>& value) {
  if (!value) return JSValueMakeUndefined(ctx);
  return static_cast<V8ValueImpl*>(value.get())->ToJS(ctx);
}

ScriptContext* V8ValueImpl::LiveContext() const {
  if (kind_ != Kind::kReference || !value_ || !context_->IsValid()) return nullptr;
  return context_.get();
}

JSObjectRef V8ValueImpl::object() const {
  ScriptContext* context = LiveContext();
  if (!context || !JSValueIsObject(context->js(), value_)) return nullptr;
  return const_cast<JSObjectRef>(value_);
}

bool V8ValueImpl::Failed(JSContextRef ctx, JSValueRef exception) {
  if (!exception) return false;
  exception_ = ExceptionImpl::FromJS(ctx, exception);
  return true;
}

bool V8ValueImpl::IsValid() { return kind_ != Kind::kReference || LiveContext() != nullptr; }

bool V8ValueImpl::IsInt() {
  return kind_ == Kind::kNumber && IsIntegral(number_) && number_ >= -2147483648.0 &&
         number_ <= 2147483647.0 && !(number_ == 0 && std::signbit(number_));
}

bool V8ValueImpl::IsUInt() {
  return kind_ == Kind::kNumber && IsIntegral(number_) && number_ >= 0 && number_ <= 4294967295.0 &&
         !(number_ == 0 && std::signbit(number_));
}

bool V8ValueImpl::IsDate() {
  JSObjectRef js = object();
  return js && JSValueIsDate(context_->js(), js);
}

bool V8ValueImpl::IsArray() {
  JSObjectRef js = object();
  return js && JSValueIsArray(context_->js(), js);
}

bool V8ValueImpl::IsFunction() {
  JSObjectRef js = object();
  if (!js) return false;
  if (callable_ == Callable::kUnknown) {
    callable_ = JSObjectIsFunction(context_->js(), js) ? Callable::kYes : Callable::kNo;
  }
  return callable_ == Callable::kYes;
}

bool V8ValueImpl::IsSame(CefRefPtr<CefV8Value> that) {
  if (!that) return false;
  auto* other = static_cast<V8ValueImpl*>(that.get());
  if (other == this) return true;
  if (other->kind_ != kind_) return false;
  switch (kind_) {
    case Kind::kUndefined:
    case Kind::kNull: return true;
    case Kind::kBool: return bool_ == other->bool_;
    case Kind::kNumber: return number_ == other->number_;
    case Kind::kString: return string_ == other->string_;
    case Kind::kReference: return LiveContext() && other->LiveContext() && value_ == other->value_;
  }
  return false;
}

std::int32_t V8ValueImpl::GetIntValue() {
  return kind_ == Kind::kNumber ? static_cast<std::int32_t>(ToUint32(number_)) : 0;
}

std::uint32_t V8ValueImpl::GetUIntValue() { return kind_ == Kind::kNumber ? ToUint32(number_) : 0; }

bool V8ValueImpl::ClearException() {
  exception_ = nullptr;
  return true;
}

bool V8ValueImpl::HasValue(const CefString& key) {
  JSObjectRef js = object();
  if (!js) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  bool has = JSObjectHasPropertyForKey(ctx, js, context_->PropertyKey(key), &exception);
  return !Failed(ctx, exception) && has;
}

bool V8ValueImpl::HasValue(int index) {
  JSObjectRef js = object();
  if (!js || index < 0) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  bool has = JSObjectHasPropertyForKey(ctx, js, JSValueMakeNumber(ctx, index), &exception);
  return !Failed(ctx, exception) && has;
}

bool V8ValueImpl::DeleteValue(const CefString& key) {
  JSObjectRef js = object();
  if (!js) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  bool deleted = JSObjectDeletePropertyForKey(ctx, js, context_->PropertyKey(key), &exception);
  return !Failed(ctx, exception) && deleted;
}

bool V8ValueImpl::DeleteValue(int index) {
  JSObjectRef js = object();
  if (!js || index < 0) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  bool deleted = JSObjectDeletePropertyForKey(ctx, js, JSValueMakeNumber(ctx, index), &exception);
  return !Failed(ctx, exception) && deleted;
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(const CefString& key) {
  JSObjectRef js = object();
  if (!js) return nullptr;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  JSValueRef result = JSObjectGetPropertyForKey(ctx, js, context_->PropertyKey(key), &exception);
  if (Failed(ctx, exception) || !result) return nullptr;
  return FromJS(*context_, result);
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index) {
  JSObjectRef js = object();
  if (!js || index < 0) return nullptr;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  JSValueRef result = JSObjectGetPropertyAtIndex(ctx, js, static_cast<unsigned>(index), &exception);
  if (Failed(ctx, exception) || !result) return nullptr;
  return FromJS(*context_, result);
}

bool V8ValueImpl::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                           CefV8PropertyAttribute attribute) {
  JSObjectRef js = object();
  if (!js || !value) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  bool defined = context_->DefineProperty(js, key, ToJS(ctx, value), attribute, &exception);
  return !Failed(ctx, exception) && defined;
}

bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
  JSObjectRef js = object();
  if (!js || !value || index < 0) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  JSObjectSetPropertyAtIndex(ctx, js, static_cast<unsigned>(index), ToJS(ctx, value), &exception);
  return !Failed(ctx, exception);
}

bool V8ValueImpl::GetKeys(std::vector<CefString>& keys) {
  JSObjectRef js = object();
  if (!js) return false;
  JSContextRef ctx = context_->js();
  JSValueRef exception = nullptr;
  JSValueRef names = context_->OwnKeys(js, &exception);
  if (Failed(ctx, exception) || !names || !JSValueIsObject(ctx, names)) return false;
  auto array = const_cast<JSObjectRef>(names);
  int count = static_cast<int>(NumberProperty(ctx, array, "length", 0));
  keys.clear();
  for (int i = 0; i < count; ++i) {
    JSValueRef name = JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), nullptr);
    keys.push_back(CefString(ValueToU16(ctx, name)));
  }
  return true;
}

bool V8ValueImpl::SetUserData(CefRefPtr<CefBase> userData) {
  JSObjectRef js = object();
  if (!js) return false;
  return context_->host().nativeObjects().SetUserData(context_->js(), js, std::move(userData));
}

CefRefPtr<CefBase> V8ValueImpl::GetUserData() {
  JSObjectRef js = object();
  if (!js) return nullptr;
  auto record = context_->host().nativeObjects().Find(context_->js(), js);
  return record ? record->userData : nullptr;
}

int V8ValueImpl::GetArrayLength() {
  if (!IsArray()) return 0;
  return static_cast<int>(NumberProperty(context_->js(), value_, "length", 0));
}

CefString V8ValueImpl::GetFunctionName() {
  if (!IsFunction()) return {};
  return CefString(StringProperty(context_->js(), value_, "name"));
}

CefRefPtr<CefV8Handler> V8ValueImpl::GetFunctionHandler() {
  JSObjectRef js = object();
  if (!js) return nullptr;
  auto record = context_->host().nativeObjects().Find(context_->js(), js);
  return record ? record->handler : nullptr;
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) {
  ScriptHost* host = ScriptHost::Current();
  ScriptContext* current = host ? host->CurrentContext() : nullptr;
  if (!current || !current->IsValid()) return nullptr;
  return Call(*current, std::move(object), arguments);
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                              CefRefPtr<CefV8Value> object,
                                                              const CefV8ValueList& arguments) {
  if (!context || !context->IsValid()) return nullptr;
  CefRefPtr<ScriptContext> target(static_cast<ScriptContext*>(context.get()));
  target->host().PushContext(*target, true);
  CefRefPtr<CefV8Value> result = Call(*target, std::move(object), arguments);
  target->host().PopContext();
  return result;
}

CefRefPtr<CefV8Value> V8ValueImpl::Call(ScriptContext& context, CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) {
  JSObjectRef function = this->object();
  JSContextRef ctx = context.js();
  if (!function || !IsFunction()) return nullptr;
  JSObjectRef receiver = object ? static_cast<V8ValueImpl*>(object.get())->object() : nullptr;
  // Most calls pass a few arguments, which need no allocation.
  JSValueRef few[8];
  std::vector<JSValueRef> many;
  JSValueRef* values = few;
  if (arguments.size() > std::size(few)) {
    many.resize(arguments.size());
    values = many.data();
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) values[i] = ToJS(ctx, arguments[i]);
  // The call may release this value's last other reference.
  CefRefPtr<V8ValueImpl> keep(this);
  JSValueRef exception = nullptr;
  JSValueRef result =
      JSObjectCallAsFunction(ctx, function, receiver, arguments.size(), values, &exception);
  if (exception || !result) {
    exception_ = ExceptionImpl::FromJS(ctx, exception);
    return nullptr;
  }
  return FromJS(context, result);
}

}  // namespace script
