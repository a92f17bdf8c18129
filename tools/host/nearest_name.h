// "Did you mean ...?" for a mistyped name: the known name a slip of a key or two away.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host_tool {

// The fewest insertions, deletions and replacements of one character that make `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The name of `known` nearest to `given`, if one is at most two edits away (more is no longer
// a slip); the first of the nearest ones.
std::optional<std::string_view> NearestName(std::string_view given,
                                            const std::vector<std::string_view>& known);

// "; did you mean \"NAME\"?" with that nearest name, or nothing.
std::string DidYouMean(std::string_view given, const std::vector<std::string_view>& known);

}  // namespace host_tool
