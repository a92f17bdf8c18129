#include "standin/script/jsc_string.h"

#include "standin/script/js_string.h"

namespace script {

JsString::JsString(const CefString& text) : JsString(std::u16string_view(text.ToString16())) {}

JsString::JsString(std::u16string_view text)
    : ref_(JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()),
                                        text.size())) {}

std::u16string JsString::ToU16() const { return script::ToU16(ref_); }
std::string JsString::ToUtf8() const { return script::ToUtf8(ref_); }

}  // namespace script
