// Numbers a stress test measured: kept as properties of the running test (scripts/stress reads
// them from the JSON report into its table) and printed, so a failing run shows them too.
#pragma once

#include <cstdint>
#include <string>

namespace stress {

void Measure(const std::string& key, std::int64_t value);

}  // namespace stress
