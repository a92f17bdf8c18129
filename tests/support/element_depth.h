// How deep a document's elements nest, for the checks of the tree's depth limit in the tests
// and the fuzz target.
#pragma once

#include <algorithm>

#include "standin/headless/dom.h"

namespace test_support {

// The depth of the deepest element below `root`, <html> being 1 when `root` is the document.
inline int ElementDepth(const headless::dom::Node& root) {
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

}  // namespace test_support
