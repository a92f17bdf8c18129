/*
 * Reports measured numbers through one function, which the memory check also uses before it judges
 * growth.
 */
#include "measurements.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "stress_scale.h"

namespace stress {

void Measure(const std::string& key, std::int64_t value) {
  ::testing::Test::RecordProperty(key, std::to_string(value));
  std::printf("[ measure  ] %s = %lld\n", key.c_str(), static_cast<long long>(value));
  // Flushed at once, so the line survives if the test process crashes later.
  std::fflush(stdout);
}

void ExpectResidentSizeCameBack(const std::string& what, long beforeKiB, long afterKiB) {
  Measure(what + "_rss_before_kib", beforeKiB);
  Measure(what + "_rss_after_kib", afterKiB);
  if (kSanitized) return;
  // Integer division rounds the allowance down: 1009 KiB before allows 1109 after.
  EXPECT_LE(afterKiB, beforeKiB + beforeKiB / 10)
      << what << ": the renderer kept " << (afterKiB - beforeKiB)
      << " KiB more after the second round";
}

}  // namespace stress
