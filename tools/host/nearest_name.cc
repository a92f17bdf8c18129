/*
 * Measures how many edits separate a mistyped name from each known one and words the nearest as a
 * suggestion.
 */
#include "nearest_name.h"

#include <algorithm>

namespace host_tool {

// One row of the edit table is enough: at the start of round i, row[j] is the distance from the
// first i - 1 characters of a to the first j of b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::optional<std::string_view> NearestName(std::string_view given,
                                            const std::vector<std::string_view>& known) {
  constexpr std::size_t kMaxSlip = 2;
  std::optional<std::string_view> nearest;
  // One above the limit, so distance 2 passes and 3 does not. Two swapped letters count as two
  // edits: "laod" still finds "load".
  std::size_t nearestDistance = kMaxSlip + 1;
  for (std::string_view name : known) {
    const std::size_t distance = EditDistance(given, name);
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = name;
    }
  }
  return nearest;
}

std::string DidYouMean(std::string_view given, const std::vector<std::string_view>& known) {
  const std::optional<std::string_view> nearest = NearestName(given, known);
  return nearest ? "; did you mean \"" + std::string(*nearest) + "\"?" : "";
}

}  // namespace host_tool
