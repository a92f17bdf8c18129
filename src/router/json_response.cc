/*
 * Sorts a response into the script value it stands for, by running the SAX parser of nlohmann/json
 * over it with a reader that stores a scalar and refuses containers. ClassifyJsonResponse owns the
 * variant, ScalarReader writes into it through a reference, and KeepInteger picks the alternative
 * for whole numbers. OpensContainer is a separate, cheap test on UTF-16 text that reads no further
 * than the first unit that is not whitespace.
 */
#include "router/json_response.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

// Serves the parser's signed and unsigned 64-bit events alike. The std::cmp_ functions compare by
// value whatever the signedness; with plain operators a negative number could pass for a large
// unsigned one. So 2147483647 is kept as int32, 2147483648 as uint32, and 4294967296 or
// -2147483649 as double.
template <class Integer>
void KeepInteger(Integer value, JsonResponse& response) {
  if (std::cmp_greater_equal(value, std::numeric_limits<std::int32_t>::min()) &&
      std::cmp_less_equal(value, std::numeric_limits<std::int32_t>::max())) {
    response.emplace<std::int32_t>(static_cast<std::int32_t>(value));
  } else if (std::cmp_greater_equal(value, 0) &&
             std::cmp_less_equal(value, std::numeric_limits<std::uint32_t>::max())) {
    response.emplace<std::uint32_t>(static_cast<std::uint32_t>(value));
  } else {
    response.emplace<double>(static_cast<double>(value));
  }
}

// Takes the parser's events for a response that holds one scalar, which is all that changes
// what the page gets; no document is built for it. An object or an array, and any error,
// stop the parse.
struct ScalarReader {
  using Json = nlohmann::json;

  bool null() { return Keep<std::nullptr_t>(nullptr); }
  bool boolean(bool scalar) { return Keep<bool>(scalar); }
  bool number_integer(Json::number_integer_t scalar) {
    KeepInteger(scalar, response);
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t scalar) {
    KeepInteger(scalar, response);
    return true;
  }
  bool number_float(Json::number_float_t scalar, const Json::string_t&) {
    return Keep<double>(scalar);
  }
  bool string(Json::string_t& scalar) { return Keep<std::string>(std::move(scalar)); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return false; }
  bool key(Json::string_t&) { return false; }
  bool end_object() { return false; }
  bool start_array(std::size_t) { return false; }
  bool end_array() { return false; }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

  template <class Scalar, class Value>
  bool Keep(Value&& scalar) {
    response.emplace<Scalar>(std::forward<Value>(scalar));
    return true;
  }

  JsonResponse& response;
};

bool IsJsonWhitespace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

}  // namespace

JsonResponse ClassifyJsonResponse(std::string_view utf8) {
  JsonResponse response;
  ScalarReader reader{response};
  // A failed parse may already have stored something: for "1 2" the reader keeps 1 before the
  // parser meets the second number. The failure therefore has to overwrite the variant.
  if (!nlohmann::json::sax_parse(utf8, &reader)) response.emplace<UnchangedResponse>();
  return response;
}

bool OpensContainer(std::u16string_view response) {
  for (const char16_t unit : response) {
    if (!IsJsonWhitespace(unit)) return unit == u'{' || unit == u'[';
  }
  // Reached for empty text or text of whitespace alone.
  return false;
}
