// Parsing arbitrary markup that nests deep: a piece of the input repeated as often as its first
// byte says, then the rest. Whatever the markup, the parse ends, the sanitizers find nothing,
// and the document's tree nests no deeper than the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"
#include "standin/headless/dom.h"
#include "standin/headless/nesting_bound.h"

namespace {

int ElementDepth(const headless::dom::Node& root) {
  int deepest = 0;
  int depth = 0;
  headless::dom::Walk(
      root,
      [&](const headless::dom::Node& node) {
        if (!node.IsElement()) return false;
        deepest = std::max(deepest, ++depth);
        if (node.children().empty()) --depth;
        return true;
      },
      [&](const headless::dom::Node& element) {
        if (!element.children().empty()) --depth;
      });
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t repetitions = 2u * data[0];
  const std::size_t pieceSize = std::min<std::size_t>(data[1] % 32, size - 2);
  const std::string piece(reinterpret_cast<const char*>(data) + 2, pieceSize);
  std::string html;
  html.reserve(repetitions * pieceSize + size);
  for (std::size_t i = 0; i < repetitions; ++i) html += piece;
  html.append(reinterpret_cast<const char*>(data) + 2 + pieceSize, size - 2 - pieceSize);

  const auto document = headless::dom::Document::Parse(html);
  FUZZ_REQUIRE(ElementDepth(document->root()) <= headless::dom::kMaxTreeDepth);
  return 0;
}
