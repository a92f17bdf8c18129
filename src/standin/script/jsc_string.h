// A string of JavaScriptCore's own, owned: for the script layer's implementation on that engine
// and for code that calls the engine itself.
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

}  // namespace script
