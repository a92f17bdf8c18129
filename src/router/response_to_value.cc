#include "router/response_to_value.h"

#include <exception>
#include <string>
#include <string_view>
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
// so the common case needs no conversion, only a narrowing copy that runs without a test per
// unit, into a buffer on the stack when the text is as short as scalars usually are; anything
// else goes through the shared conversion.
class JsonText {
 public:
  explicit JsonText(const CefString& response) {
    std::u16string_view units(response.ToString16());
    units = units.substr(0, units.find(u'\0'));
    if (units.size() > sizeof shortText_) longText_.resize(units.size());
    char* out = units.size() > sizeof shortText_ ? longText_.data() : shortText_;
    char16_t seen = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      seen |= units[i];
      out[i] = static_cast<char>(units[i]);
    }
    text_ = std::string_view(out, units.size());
    if (seen >= 0x80) {
      longText_ = comlib::log::wideToUtf8(std::wstring(units.begin(), units.end()));
      text_ = longText_;
    }
  }
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  std::string_view view() const { return text_; }

 private:
  char shortText_[64];
  std::string longText_;
  std::string_view text_;
};

}  // namespace

CefRefPtr<CefV8Value> ResponseToValue(const CefString& response) {
  if (OpensContainer(response.ToString16())) return CefV8Value::CreateString(response);
  try {
    const JsonText text(response);
    return std::visit(ToScriptValue{response}, ClassifyJsonResponse(text.view()));
  } catch (const std::exception&) {
    return CefV8Value::CreateString(response);
  }
}
