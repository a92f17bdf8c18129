#include "measurements.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace stress {

void Measure(const std::string& key, std::int64_t value) {
  ::testing::Test::RecordProperty(key, std::to_string(value));
  std::printf("[ measure  ] %s = %lld\n", key.c_str(), static_cast<long long>(value));
  std::fflush(stdout);
}

}  // namespace stress
