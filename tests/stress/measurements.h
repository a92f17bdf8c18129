// Numbers a stress test measured: kept as properties of the running test (scripts/stress reads
// them from the JSON report into its table) and printed, so a failing run shows them too.
#pragma once

#include <cstdint>
#include <string>

namespace stress {

void Measure(const std::string& key, std::int64_t value);

// How the floods judge a renderer's memory: a first round of the work warms it up (the script
// engine's heap and the allocator grow to what the work needs, and keep some of that for good),
// then the resident size is read once the renderer has collected its garbage, handed its free
// heap back and stopped shrinking (`before`); after a second round of the same work it is read
// again (`after`) and must be within 10% of `before`. What a round leaks, it leaks again in the
// next, so a leak per message, query or session shows as growth. Under AddressSanitizer the
// sizes are only recorded, since its quarantine keeps freed memory resident.
void ExpectResidentSizeCameBack(const std::string& what, long beforeKiB, long afterKiB);

}  // namespace stress
