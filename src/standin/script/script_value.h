// A script value as the engine hands it out. Primitives are held as native data (so they need
// no context); objects, symbols and big integers as a protected reference into their context.
//
// An exception raised by a property access or a call made through a value is kept on that
// value (HasException) and goes nowhere else: the caller asked, so it is not reported as an
// uncaught error.
#pragma once

#include "engine/cef_v8.h"
#include "standin/script/script_context.h"
#include "standin/script/script_types.h"

namespace script {

class V8ValueImpl final : public CefRefCounted<CefV8Value> {
 public:
  static CefRefPtr<V8ValueImpl> Undefined() { return new V8ValueImpl(Kind::kUndefined); }
  static CefRefPtr<V8ValueImpl> Null() { return new V8ValueImpl(Kind::kNull); }
  static CefRefPtr<V8ValueImpl> Bool(bool value) {
    CefRefPtr<V8ValueImpl> result(new V8ValueImpl(Kind::kBool));
    result->bool_ = value;
    return result;
  }
  static CefRefPtr<V8ValueImpl> Number(double value) {
    CefRefPtr<V8ValueImpl> result(new V8ValueImpl(Kind::kNumber));
    result->number_ = value;
    return result;
  }
  static CefRefPtr<V8ValueImpl> String(CefString value) {
    CefRefPtr<V8ValueImpl> result(new V8ValueImpl(Kind::kString));
    result->string_ = std::move(value);
    return result;
  }
  // A value that script produced in `context`.
  static CefRefPtr<V8ValueImpl> FromJS(ScriptContext& context, ValueRef value);
  // A receiver or argument of a native call: the script frame of the call keeps it from the
  // collector while the call runs, so it is protected only if native code still holds it once
  // the call is over (KeepBeyondCall, before the caller lets its reference go).
  static CefRefPtr<V8ValueImpl> FromCallArgument(ScriptContext& context, ValueRef value);
  void KeepBeyondCall();

  // Made and dropped on the script thread, values reuse the storage of earlier ones.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);

  // The value for script running in `ctx`; undefined once its context has gone.
  ValueRef ToJS(ContextRef ctx) const;
  static ValueRef ToJS(ContextRef ctx, const CefRefPtr<CefV8Value>& value);
  ObjectRef object() const;  // null unless an object of a valid context

  bool IsValid() override;
  bool IsUndefined() override { return kind_ == Kind::kUndefined; }
  bool IsNull() override { return kind_ == Kind::kNull; }
  bool IsBool() override { return kind_ == Kind::kBool; }
  bool IsInt() override;
  bool IsUInt() override;
  bool IsDouble() override { return kind_ == Kind::kNumber; }
  bool IsDate() override;
  bool IsString() override { return kind_ == Kind::kString; }
  bool IsObject() override { return object() != nullptr; }
  bool IsArray() override;
  bool IsFunction() override;
  bool IsSame(CefRefPtr<CefV8Value> that) override;

  bool GetBoolValue() override { return kind_ == Kind::kBool && bool_; }
  std::int32_t GetIntValue() override;
  std::uint32_t GetUIntValue() override;
  double GetDoubleValue() override { return kind_ == Kind::kNumber ? number_ : 0.0; }
  CefString GetStringValue() override { return kind_ == Kind::kString ? string_ : CefString(); }

  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override;

  bool HasValue(const CefString& key) override;
  bool HasValue(int index) override;
  bool DeleteValue(const CefString& key) override;
  bool DeleteValue(int index) override;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  CefRefPtr<CefV8Value> GetValue(int index) override;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                CefV8PropertyAttribute attribute) override;
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
  bool GetKeys(std::vector<CefString>& keys) override;

  bool SetUserData(CefRefPtr<CefBase> userData) override;
  CefRefPtr<CefBase> GetUserData() override;

  int GetArrayLength() override;
  CefString GetFunctionName() override;
  CefRefPtr<CefV8Handler> GetFunctionHandler() override;

  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override;
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override;

 private:
  friend class ScriptContext;
  enum class Kind : std::uint8_t { kUndefined, kNull, kBool, kNumber, kString, kReference };

  explicit V8ValueImpl(Kind kind) : kind_(kind) {}
  static CefRefPtr<V8ValueImpl> Make(ScriptContext& context, ValueRef value, bool track);
  ~V8ValueImpl() override;
  // The reference's context if it is still valid.
  ScriptContext* LiveContext() const;
  bool Failed(ContextRef ctx, ValueRef exception);
  CefRefPtr<CefV8Value> Call(ScriptContext& context, CefRefPtr<CefV8Value> object,
                             const CefV8ValueList& arguments);

  Kind kind_;
  bool bool_ = false;
  double number_ = 0;
  CefString string_;
  CefRefPtr<ScriptContext> context_;
  // A reference reads as gone once value_ is null or its context is no longer valid. Untracked
  // (a call's argument, for the length of the call) it is neither protected nor forgotten by
  // its context, which its frame outlives.
  ValueRef value_ = nullptr;
  bool tracked_ = false;
  // Whether an object can be called never changes, so it is asked once.
  enum class Callable : std::uint8_t { kUnknown, kYes, kNo };
  Callable callable_ = Callable::kUnknown;
  CefRefPtr<CefV8Exception> exception_;
  // Links in the context's list of tracked values.
  V8ValueImpl* previous_ = nullptr;
  V8ValueImpl* next_ = nullptr;
};

}  // namespace script
