// Values in JSON, both ways. Out: string, bool and null as themselves, int as an integer,
// double as a number with a fraction or an exponent, list as an array, dictionary as an
// object, binary as {"$binary": BASE64}. In: integers that fit 32 bits become ints and every
// other number a double; {"$binary": BASE64} becomes a binary, any other object a dictionary.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/cef_values.h"

namespace host_tool {

// Appends the list as a JSON array. NaN and infinities are written as null, and counted in
// `nonFinite`.
void AppendListJson(const CefListValue& list, std::string& out, int& nonFinite);
// Appends one entry of the list, the same way.
void AppendListEntryJson(const CefListValue& list, std::size_t index, std::string& out,
                         int& nonFinite);

// The array as a list; empty, with `error` set, when an entry has no value form or the list
// would nest deeper than `maxDepth` levels (the list itself counting as one).
CefRefPtr<CefListValue> JsonToList(const nlohmann::json& array, int maxDepth, std::string* error);

}  // namespace host_tool
