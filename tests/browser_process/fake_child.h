// Where the tests find the fake renderer, and the frames they talk in.
#pragma once

#include <string>
#include <vector>

#include "engine/cef_values.h"

namespace host_test {

inline const std::string kFakeRenderer = FAKE_RENDERER_PATH;

// A list of strings, for the arguments of a message.
inline CefRefPtr<CefListValue> Strings(const std::vector<std::string>& texts) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const std::string& text : texts) list->SetString(list->GetSize(), text);
  return list;
}

inline CefRefPtr<CefListValue> Ints(const std::vector<int>& numbers) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const int number : numbers) list->SetInt(list->GetSize(), number);
  return list;
}

}  // namespace host_test
