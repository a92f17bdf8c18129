#include "router/json_response.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace {

template <class Integer>
JsonResponse FromInteger(Integer value) {
  if (std::cmp_greater_equal(value, std::numeric_limits<std::int32_t>::min()) &&
      std::cmp_less_equal(value, std::numeric_limits<std::int32_t>::max())) {
    return static_cast<std::int32_t>(value);
  }
  if (std::cmp_greater_equal(value, 0) &&
      std::cmp_less_equal(value, std::numeric_limits<std::uint32_t>::max())) {
    return static_cast<std::uint32_t>(value);
  }
  return static_cast<double>(value);
}

bool IsJsonWhitespace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

}  // namespace

JsonResponse ClassifyJsonResponse(std::string_view utf8) {
  nlohmann::json parsed = nlohmann::json::parse(utf8, nullptr, false);
  switch (parsed.type()) {
    case nlohmann::json::value_t::null:
      return nullptr;
    case nlohmann::json::value_t::boolean:
      return parsed.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return FromInteger(parsed.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return FromInteger(parsed.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return parsed.get<double>();
    case nlohmann::json::value_t::string:
      return std::move(parsed.get_ref<std::string&>());
    default:
      return UnchangedResponse{};
  }
}

bool OpensContainer(std::u16string_view response) {
  for (const char16_t unit : response) {
    if (!IsJsonWhitespace(unit)) return unit == u'{' || unit == u'[';
  }
  return false;
}
