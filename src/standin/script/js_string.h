// Text between the engine's strings and JavaScriptCore's.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

#include "engine/cef_string.h"

namespace script {

// Owns one JSStringRef.
class JsString {
 public:
  explicit JsString(const CefString& text);
  explicit JsString(std::u16string_view text);
  explicit JsString(const char* utf8) : ref_(JSStringCreateWithUTF8CString(utf8)) {}
  static JsString Adopt(JSStringRef ref) { return JsString(ref); }
  JsString(JsString&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
  JsString& operator=(JsString&&) = delete;
  ~JsString() {
    if (ref_) JSStringRelease(ref_);
  }

  JSStringRef get() const { return ref_; }
  std::u16string ToU16() const;
  std::string ToUtf8() const;

 private:
  explicit JsString(JSStringRef ref) : ref_(ref) {}
  JSStringRef ref_;
};

std::u16string ToU16(JSStringRef text);
// UTF-8, with U+FFFD for each unpaired surrogate, as CefString::ToString gives it.
std::string ToUtf8(JSStringRef text);

JSValueRef MakeString(JSContextRef ctx, const CefString& text);
JSValueRef MakeString(JSContextRef ctx, std::u16string_view text);
JSValueRef MakeString(JSContextRef ctx, std::string_view utf8);

// String(value) as script computes it; empty when that throws.
std::u16string ValueToU16(JSContextRef ctx, JSValueRef value);
std::string ValueToUtf8(JSContextRef ctx, JSValueRef value);

// A property as UTF-8 text, or empty when it is missing, not a string, or its getter throws.
std::string StringProperty(JSContextRef ctx, JSValueRef object, const char* name);
// A numeric property, or `fallback`.
double NumberProperty(JSContextRef ctx, JSValueRef object, const char* name, double fallback);

}  // namespace script
