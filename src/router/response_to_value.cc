#include "router/response_to_value.h"

#include <exception>
#include <string>
#include <variant>

#include "log/conversions.h"
#include "router/json_response.h"

namespace {

struct ToScriptValue {
  const CefString& response;

  CefRefPtr<CefV8Value> operator()(UnchangedResponse) const {
    return CefV8Value::CreateString(response);
  }
  CefRefPtr<CefV8Value> operator()(std::nullptr_t) const { return CefV8Value::CreateNull(); }
  CefRefPtr<CefV8Value> operator()(bool value) const { return CefV8Value::CreateBool(value); }
  CefRefPtr<CefV8Value> operator()(std::int32_t value) const {
    return CefV8Value::CreateInt(value);
  }
  CefRefPtr<CefV8Value> operator()(std::uint32_t value) const {
    return CefV8Value::CreateUInt(value);
  }
  CefRefPtr<CefV8Value> operator()(double value) const { return CefV8Value::CreateDouble(value); }
  CefRefPtr<CefV8Value> operator()(const std::string& value) const {
    return CefV8Value::CreateString(CefString(value));
  }
};

// The JSON text of a response: its UTF-8 form up to the first U+0000. ASCII is its own UTF-8,
// so the common case needs no conversion; anything else goes through the shared one.
std::string JsonText(const CefString& response) {
  const std::u16string& units = response.ToString16();
  std::string text;
  text.reserve(units.size());
  for (const char16_t unit : units) {
    if (unit == u'\0') break;
    if (unit >= 0x80) return comlib::log::wideToUtf8(response.ToWString());
    text.push_back(static_cast<char>(unit));
  }
  return text;
}

}  // namespace

CefRefPtr<CefV8Value> ResponseToValue(const CefString& response) {
  if (OpensContainer(response.ToString16())) return CefV8Value::CreateString(response);
  try {
    return std::visit(ToScriptValue{response}, ClassifyJsonResponse(JsonText(response)));
  } catch (const std::exception&) {
    return CefV8Value::CreateString(response);
  }
}
