// Parsing arbitrary markup that nests deep: a piece of the input repeated as often as its first
// byte says, then the rest. Whatever the markup, the parse ends, the sanitizers find nothing,
// and the document's tree nests no deeper than the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "element_depth.h"
#include "require.h"
#include "standin/headless/dom.h"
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

  const auto document = headless::dom::Document::Parse(html);
  FUZZ_REQUIRE(test_support::ElementDepth(document->root()) <= headless::dom::kMaxTreeDepth);
  return 0;
}
