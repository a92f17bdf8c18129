// Script: contexts, values, native function handlers and extensions.
//
// Everything here is used on the renderer's main thread only; references may be released on
// any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_string.h"

class CefBrowser;
class CefFrame;
class CefV8Context;
class CefV8Value;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

enum CefV8PropertyAttribute : int {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

constexpr CefV8PropertyAttribute operator|(CefV8PropertyAttribute a, CefV8PropertyAttribute b) {
  return static_cast<CefV8PropertyAttribute>(static_cast<int>(a) | static_cast<int>(b));
}

// The native side of a script function made with CefV8Value::CreateFunction.
class CefV8Handler : public virtual CefBase {
 public:
  // `name` is the function's name. Set `retval` to give script a value (unset: undefined).
  // Set `exception` to throw an Error with exactly that message into the calling script.
  // Return false when the call was not handled: script then gets undefined.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

// Native accessors for the properties of an object made with CefV8Value::CreateObject.
class CefV8Accessor : public virtual CefBase {
 public:
  virtual bool Get(const CefString& name, CefRefPtr<CefV8Value> object,
                   CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
  virtual bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                   CefString& exception) = 0;
};

// An exception thrown by script.
class CefV8Exception : public virtual CefBase {
 public:
  virtual CefString GetMessage() = 0;
  virtual CefString GetSourceLine() = 0;
  virtual CefString GetScriptResourceName() = 0;
  virtual int GetLineNumber() = 0;
};

// One frame of a script stack trace.
class CefV8StackFrame : public virtual CefBase {
 public:
  virtual CefString GetScriptName() = 0;
  virtual CefString GetFunctionName() = 0;
  virtual int GetLineNumber() = 0;
};

class CefV8StackTrace : public virtual CefBase {
 public:
  virtual int GetFrameCount() = 0;
  virtual CefRefPtr<CefV8StackFrame> GetFrame(int index) = 0;
};

// A script context: one per frame document, with its global (`window`) object.
class CefV8Context : public virtual CefBase {
 public:
  // The context whose script or native handler is running now; empty outside script.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  // The context most recently entered with Enter (or by the engine running script).
  static CefRefPtr<CefV8Context> GetEnteredContext();
  static bool InContext();

  // False once the context has been released.
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  // Makes this the current context until the matching Exit; calls nest. Enter fails on a
  // released context, and Exit fails without a matching Enter.
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs `code` in this context: `retval` on success, `exception` when it threw.
  virtual bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                    CefRefPtr<CefV8Exception>& exception) = 0;
};

// A script value. Creation needs a current or entered context, except for the primitive values.
class CefV8Value : public virtual CefBase {
 public:
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(std::int32_t value);
  static CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(CefString value);
  // A plain object; with an accessor its properties are served by it.
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  // Empty for an empty name or a missing handler.
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                              CefRefPtr<CefV8Handler> handler);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;     // a number that is a signed 32-bit integer
  virtual bool IsUInt() = 0;    // a number that is an unsigned 32-bit integer
  virtual bool IsDouble() = 0;  // any number
  virtual bool IsDate() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;  // functions and arrays are objects too
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  virtual bool GetBoolValue() = 0;
  virtual std::int32_t GetIntValue() = 0;
  virtual std::uint32_t GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;  // empty for a value that is not a string

  // The last exception that a property access or function call on this value raised.
  virtual bool HasException() = 0;
  virtual CefRefPtr<CefV8Exception> GetException() = 0;
  virtual bool ClearException() = 0;

  // Object members. HasValue is true for a member that exists with the value undefined;
  // GetValue of a missing member gives undefined, and an empty reference when the access threw.
  // SetValue with an empty value does nothing and returns false.
  virtual bool HasValue(const CefString& key) = 0;
  virtual bool HasValue(int index) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual bool DeleteValue(int index) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                        CefV8PropertyAttribute attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;  // own enumerable keys

  // Native data kept with an object until it is collected or its context is destroyed.
  virtual bool SetUserData(CefRefPtr<CefBase> userData) = 0;
  virtual CefRefPtr<CefBase> GetUserData() = 0;

  virtual int GetArrayLength() = 0;
  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;

  // Calls a function in the current context, or in `context` after entering it. `object` is
  // the receiver (empty: the global object). The result is empty when the function threw.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
  virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                           CefRefPtr<CefV8Value> object,
                                                           const CefV8ValueList& arguments) = 0;
};

// Registers script that runs in every context created afterwards, before the context is
// reported. Accepted only before the first context exists; false when the code does not compile.
bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler);
