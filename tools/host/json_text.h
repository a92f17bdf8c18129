// JSON text as the host writes it: one line per value, numbers in their shortest form that
// reads back as the same number.
#pragma once

#include <string>
#include <string_view>

namespace host_tool {

// Appends `text` (UTF-8) as a quoted JSON string.
void AppendJsonString(std::string_view text, std::string& out);

// Appends a double so that it reads back as a double: 1.0, not 1. NaN and the infinities have
// no JSON form: they are written as null, and the result is false.
bool AppendJsonDouble(double value, std::string& out);

// `json`, a valid JSON text, without the blanks and line breaks between its tokens.
std::string CompactJson(std::string_view json);

}  // namespace host_tool
