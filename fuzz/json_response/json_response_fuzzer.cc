// The router's reading of a success response. On arbitrary bytes, the classification must
// agree with nlohmann's full, strict parse: a scalar where the parse gives one, with its value,
// and the unchanged response for an object, an array or text that does not parse. The short
// cut that skips the parse for a response opening an object or an array must only ever skip
// what the parse would have left unchanged, the JSON text ending at the first NUL as it does
// on the way to the page.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "engine/cef_string.h"
#include "log/conversions.h"
#include "require.h"
#include "router/json_response.h"
#include "utf16_input.h"

namespace {

template <class T>
const T* As(const JsonResponse& response) {
  return std::get_if<T>(&response);
}

// The integer as the page would receive it: a 32-bit integer of either sign where it fits,
// the nearest double otherwise.
template <class Integer>
void RequireInteger(const JsonResponse& response, Integer number) {
  if (const auto* value = As<std::int32_t>(response)) {
    FUZZ_REQUIRE(std::cmp_equal(*value, number));
  } else if (const auto* value = As<std::uint32_t>(response)) {
    FUZZ_REQUIRE(std::cmp_equal(*value, number) && std::cmp_greater(number, INT32_MAX));
  } else if (const auto* value = As<double>(response)) {
    FUZZ_REQUIRE(std::cmp_less(number, INT32_MIN) || std::cmp_greater(number, UINT32_MAX));
    FUZZ_REQUIRE(*value == static_cast<double>(number));
  } else {
    FUZZ_REQUIRE(false);
  }
}

void RequireAgreesWithParse(std::string_view text) {
  const JsonResponse response = ClassifyJsonResponse(text);
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  using Type = nlohmann::json::value_t;
  switch (parsed.type()) {
    case Type::null: FUZZ_REQUIRE(As<std::nullptr_t>(response) != nullptr); break;
    case Type::boolean: {
      const bool* value = As<bool>(response);
      FUZZ_REQUIRE(value && *value == parsed.get<bool>());
      break;
    }
    case Type::number_integer: RequireInteger(response, parsed.get<std::int64_t>()); break;
    case Type::number_unsigned: RequireInteger(response, parsed.get<std::uint64_t>()); break;
    case Type::number_float: {
      const double* value = As<double>(response);
      FUZZ_REQUIRE(value && *value == parsed.get<double>());
      break;
    }
    case Type::string: {
      const std::string* value = As<std::string>(response);
      FUZZ_REQUIRE(value && *value == parsed.get_ref<const std::string&>());
      break;
    }
    case Type::object:
    case Type::array:
    case Type::binary:
    case Type::discarded: FUZZ_REQUIRE(As<UnchangedResponse>(response) != nullptr); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RequireAgreesWithParse(std::string_view(reinterpret_cast<const char*>(data), size));

  const std::u16string response = Utf16Input(data, size);
  const std::string jsonText = comlib::log::wideToUtf8(CefString(response).ToWString());
  FUZZ_REQUIRE(jsonText.find('\0') == std::string::npos);
  RequireAgreesWithParse(jsonText);
  if (OpensContainer(response)) {
    FUZZ_REQUIRE(As<UnchangedResponse>(ClassifyJsonResponse(jsonText)) != nullptr);
  }
  return 0;
}
