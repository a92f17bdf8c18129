// The success responses the benchmarks convert: one of each kind a page receives.
#pragma once

#include <string>
#include <vector>

struct ResponseText {
  const char* kind;
  std::string text;  // UTF-8; ASCII here, so its UTF-16 form has the same length
};

// A JSON object of about `bytes` bytes: an array of small records under one key.
inline std::string ObjectText(std::size_t bytes) {
  std::string text = "{\"items\":[";
  for (int i = 0; text.size() + 64 < bytes; ++i) {
    if (i) text += ',';
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) +
            "\",\"done\":false}";
  }
  text += "],\"more\":null}";
  return text;
}

inline const std::vector<ResponseText>& ResponseTexts() {
  static const std::vector<ResponseText> texts = {
      {"small integer", "42"},
      {"double", "3.141592653589793"},
      {"short string", "\"hello, world\""},
      {"1 KiB object", ObjectText(1024)},
      {"1 MiB object", ObjectText(1024 * 1024)},
  };
  return texts;
}
