// Keeps what the HTML parser sees from nesting deeper than browsers let a parsed tree go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace headless::dom {

// How deep the parser nests elements, counting <html> as the first level. Browsers stop nesting
// there and make deeper elements siblings of the deepest one allowed (the depth at which the
// major engines flatten, 512); nothing a page does by nesting then costs more than its size.
constexpr int kMaxTreeDepth = 512;

// The markup with the nesting past kMaxTreeDepth turned into siblings, where it goes that deep:
// before such a start tag comes the end tag of the element it would have nested in, and the
// end tags of elements closed that way early are left out. Empty when the markup stays as it
// is. A light tokenizer follows the parser's stack of open elements, so that the parser's own
// searches of that stack never go deeper than the limit whatever the markup.
std::optional<std::string> BoundNesting(std::string_view html);

}  // namespace headless::dom
