// Values in JSON, both ways. Out: string, bool and null as themselves, int as an integer,
// double as a number with a fraction or an exponent, list as an array, dictionary as an
// object, binary as {"$binary": BASE64}. In: integers that fit 32 bits become ints and every
// other number a double; {"$binary": BASE64} becomes a binary, any other object a dictionary.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/cef_values.h"

namespace host_tool {

// Kept in the order written, so that events read in the order their members were set.
using Json = nlohmann::ordered_json;

// How deeply a JSON text the host reads may nest, each array and object a level. Matching,
// printing and copying a value recurse once per level, so a value from a scenario line or a page
// nests no deeper than this: far more than the frame's own bound lets any argument nest, and
// far less than what would exhaust a thread's stack.
inline constexpr int kMaxJsonDepth = 256;

// `text` parsed as JSON, its depth checked while it is parsed, so nothing deeper than
// kMaxJsonDepth is ever built. Text that nests deeper gives a discarded value and sets
// `tooDeep`; text that is not JSON throws Json::exception as Json::parse does, or with
// `allowExceptions` false gives a discarded value too.
Json ParseJson(std::string_view text, bool allowExceptions, bool* tooDeep);

// The list as a JSON array, its dictionaries' members in key order. NaN and infinities become
// null, and are counted in `nonFinite`.
Json ListToJson(const CefListValue& list, int& nonFinite);
// One entry of the list, the same way.
Json ListEntryToJson(const CefListValue& list, std::size_t index, int& nonFinite);

// The array as a list; empty, with `error` set, when an entry has no value form or the list
// would nest deeper than `maxDepth` levels (the list itself counting as one).
CefRefPtr<CefListValue> JsonToList(const Json& array, int maxDepth, std::string* error);

}  // namespace host_tool
