// The parser's shallow stack on arbitrary markup that nests deep: a piece of the input repeated
// as often as its first byte says, then the rest. Where the markup nests no deeper than the
// tree's limit, the tree must be the same as with the parser's stack as deep as the tree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"
#include "standin/headless/dom.h"
#include "standin/headless/html_serializer.h"
#include "standin/headless/nesting_bound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t repetitions = 2u * data[0];
  const std::size_t pieceSize = std::min<std::size_t>(data[1] % 32, size - 2);
  const std::string piece(reinterpret_cast<const char*>(data) + 2, pieceSize);
  std::string html;
  html.reserve(repetitions * pieceSize + size);
  for (std::size_t i = 0; i < repetitions; ++i) html += piece;
  html.append(reinterpret_cast<const char*>(data) + 2 + pieceSize, size - 2 - pieceSize);

  using headless::dom::Document;
  const auto shallow = Document::Parse(html);
  // Nesting past the limit, the parser's stack is cut either way, each in its own fashion.
  if (headless::dom::BoundNesting(html, headless::dom::kMaxTreeDepth)) return 0;
  const auto deep = Document::Parse(html, headless::dom::kMaxTreeDepth);
  FUZZ_REQUIRE(headless::dom::InnerHtml(shallow->root()) == headless::dom::InnerHtml(deep->root()));
  return 0;
}
