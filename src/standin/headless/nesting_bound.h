// Keeps what the HTML parser sees from nesting deeper than browsers let a parsed tree go, and
// keeps the parser's own stack of open elements shallow where that changes nothing it builds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace headless::dom {

// How deep the parser nests elements, counting <html> as the first level. Browsers stop nesting
// there and make deeper elements siblings of the deepest one allowed (the depth at which the
// major engines flatten, 512); nothing a page does by nesting then costs more than its size.
constexpr int kMaxTreeDepth = 512;

// How deep the parser's own stack of open elements goes where the markup is plain (blocks,
// lists and ordinary inline elements, outside tables, forms and foreign content). The parser
// searches that stack for most tags, so its depth is a cost on every tag; deeper than nearly
// every page nests, so pages are parsed as they are, and shallow enough that a page of
// unclosed blocks costs little more than a page of paragraphs. A value of kMaxTreeDepth or more
// keeps the stack as deep as the tree.
constexpr int kShallowStackDepth = 64;

// The markup as the parser is to see it, with how to rebuild the tree it stands for.
struct BoundedMarkup {
  // Elements the markup closes early for the parser, whose content goes on after that: what
  // the parser puts beside such an element, up to `end` (where the token that ends its content
  // starts; std::string::npos: to the end), belongs inside it. Each is known by where its start
  // tag ends (`tagEnd`), which the parser always reports rightly; where a token starts it gives
  // wrongly after an empty end tag, "</>". In document order.
  struct Continued {
    std::size_t tagEnd;
    std::size_t end;
  };

  std::string markup;
  std::vector<Continued> continued;
  // Where comments put in only to keep two texts apart end in `markup`, in order.
  std::vector<std::size_t> separators;
};

// The markup with the nesting past kMaxTreeDepth turned into siblings, where it goes that deep:
// before such a start tag comes the end tag of the element it would have nested in, and the
// end tags of elements closed that way early are left out. Where the markup is plain and nests
// deeper than `shallowDepth`, elements are closed early as well, and `continued` says where
// their content goes. Empty when the markup stays as it is. A light tokenizer follows the
// parser's stack of open elements closely enough for its cost to depend on depth no more.
std::optional<BoundedMarkup> BoundNesting(std::string_view html,
                                          int shallowDepth = kShallowStackDepth);

}  // namespace headless::dom
