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

}  // namespace

CefRefPtr<CefV8Value> ResponseToValue(const CefString& response) {
  if (OpensContainer(response.ToString16())) return CefV8Value::CreateString(response);
  try {
    const std::string text = comlib::log::wideToUtf8(response.ToWString());
    return std::visit(ToScriptValue{response}, ClassifyJsonResponse(text));
  } catch (const std::exception&) {
    return CefV8Value::CreateString(response);
  }
}
