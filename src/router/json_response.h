// What a success response means to the page once it is read as JSON: a scalar becomes the
// matching script value, anything else reaches the page as the response text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// An object, an array, or text that is not one JSON value: the page gets the response as sent.
struct UnchangedResponse {
  friend bool operator==(UnchangedResponse, UnchangedResponse) { return true; }
};

// Integers keep their value: a signed 32-bit one stays an integer, one that fits only unsigned
// 32 bits becomes an unsigned integer, and any other becomes the nearest double, which is what
// the page's own JSON.parse would give. Strings are the decoded UTF-8 text.
using JsonResponse = std::variant<UnchangedResponse, std::nullptr_t, bool, std::int32_t,
                                  std::uint32_t, double, std::string>;

// `utf8` must be exactly one JSON value with only JSON whitespace around it.
JsonResponse ClassifyJsonResponse(std::string_view utf8);

// True when the first unit that is not JSON whitespace opens an object or an array. Such a
// response reaches the page unchanged whether or not it parses, so it need not be parsed.
bool OpensContainer(std::u16string_view response);
