// The HTML serialisation of a node of the document model, as a browser gives it.
#pragma once

#include <string>
#include <string_view>

#include "standin/headless/dom.h"

namespace headless::dom {

// In UTF-16, as script reads it.
std::u16string OuterHtml(const Node& node);
std::u16string InnerHtml(const Node& node);
// Elements that have no end tag and no children in the serialisation.
bool IsVoidElement(std::string_view tag);

}  // namespace headless::dom
