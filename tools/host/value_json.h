// Values in JSON, both ways. Out: string, bool and null as themselves, int as an integer,
// double as a number with a fraction or an exponent, list as an array, dictionary as an
// object, binary as {"$binary": BASE64}. In: integers that fit 32 bits become ints and every
// other number a double; {"$binary": BASE64} becomes a binary, any other object a dictionary.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/cef_values.h"

namespace host_tool {

// Kept in the order written, so that events read in the order their members were set.
using Json = nlohmann::ordered_json;

// The list as a JSON array, its dictionaries' members in key order. NaN and infinities become
// null, and are counted in `nonFinite`.
Json ListToJson(const CefListValue& list, int& nonFinite);
// One entry of the list, the same way.
Json ListEntryToJson(const CefListValue& list, std::size_t index, int& nonFinite);

// The array as a list; empty, with `error` set, when an entry has no value form or the list
// would nest deeper than `maxDepth` levels (the list itself counting as one).
CefRefPtr<CefListValue> JsonToList(const Json& array, int maxDepth, std::string* error);

}  // namespace host_tool
