#include "standin/script/js_string.h"

#include "standin/core/utf.h"
#include "standin/script/jsc_string.h"

namespace script {

namespace {

// Borrows the string's own buffer, so the view must not outlive the reference. The explicit length
// keeps embedded null characters.
std::u16string_view Units(JSStringRef text) {
  return {reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text)),
          JSStringGetLength(text)};
}

}  // namespace

std::u16string ToU16(JSStringRef text) {
  if (!text) return {};
  return std::u16string(Units(text));
}

// Through the UTF-16 units rather than JSStringGetUTF8CString, which ends the text at an
// unpaired surrogate and drops everything after it.
std::string ToUtf8(JSStringRef text) {
  if (!text) return {};
  std::string utf8;
  engine::AppendUtf8(Units(text), utf8);
  return utf8;
}

JSValueRef MakeString(JSContextRef ctx, const CefString& text) {
  return MakeString(ctx, std::u16string_view(text.ToString16()));
}

JSValueRef MakeString(JSContextRef ctx, std::u16string_view text) {
  // Needed only for the call: the new value holds the text itself, and js drops its reference on
  // return.
  JsString js(text);
  return JSValueMakeString(ctx, js.get());
}

JSValueRef MakeString(JSContextRef ctx, std::string_view utf8) {
  return MakeString(ctx, std::u16string_view(engine::Utf16FromUtf8(utf8)));
}

namespace {

// Returns a reference the caller must release, or null. Exceptions are swallowed here and do not
// reach the running script.
JSStringRef ToStringCopy(JSContextRef ctx, JSValueRef value) {
  JSValueRef exception = nullptr;
  JSStringRef text = JSValueToStringCopy(ctx, value, &exception);
  if (text || !JSValueIsSymbol(ctx, value)) return text;
  // Symbols refuse the implicit conversion; String(symbol) still describes them.
  JsString name("String");
  // Looked up on the global object, so script may have replaced it; a result that is not an object
  // gives null. Normally Symbol("a") comes out as "Symbol(a)".
  JSValueRef stringFunction =
      JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name.get(), nullptr);
  if (!stringFunction || !JSValueIsObject(ctx, stringFunction)) return nullptr;
  JSValueRef described = JSObjectCallAsFunction(ctx, const_cast<JSObjectRef>(stringFunction),
                                                nullptr, 1, &value, nullptr);
  return described ? JSValueToStringCopy(ctx, described, nullptr) : nullptr;
}

}  // namespace

std::u16string ValueToU16(JSContextRef ctx, JSValueRef value) {
  JSStringRef text = ToStringCopy(ctx, value);
  if (!text) return {};
  return JsString::Adopt(text).ToU16();
}

std::string ValueToUtf8(JSContextRef ctx, JSValueRef value) {
  JSStringRef text = ToStringCopy(ctx, value);
  if (!text) return {};
  return JsString::Adopt(text).ToUtf8();
}

}  // namespace script
