// Documents of one size and different shapes, for comparing how the parser copes with them:
// flat paragraphs, tags never closed, nesting as deep as the document allows, lists never
// closed. The stress tests hold their memory, the benchmarks time them.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// A document of about `bytes` bytes: `open` repeated, then `close` as often. Without `close`
// it ends as a page cut off does, with every element still open.
inline std::string FillDocument(std::size_t bytes, const std::string& open,
                                const std::string& close = "") {
  std::string html = "<!DOCTYPE html><html><head><title>shape</title></head><body>";
  const std::size_t count = bytes / (open.size() + close.size());
  html.reserve(bytes + 200);
  for (std::size_t i = 0; i < count; ++i) html += open;
  for (std::size_t i = 0; i < count; ++i) html += close;
  return close.empty() ? html : html + "</body></html>";
}

struct DocumentShape {
  const char* name;
  const char* open;
  const char* close;
};

inline constexpr DocumentShape kDocumentShapes[] = {
    {"flat", "<p>A paragraph of ordinary text, with a <b>bold</b> word in it.</p>\n", ""},
    {"unclosed", "<div>", ""},
    {"nested", "<div>", "</div>"},
    {"unclosedLists", "<ul><li>", ""},
};

}  // namespace test_support
