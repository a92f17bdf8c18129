/*
 * Reads the scale from the environment once per process and the seed at each call, so a caller who
 * wants one seed must keep it.
 */
#include "stress_scale.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace stress {

bool FullScale() {
  static const bool full = [] {
    const char* scale = std::getenv("TESSALY_STRESS_SCALE");
    return scale != nullptr && std::strcmp(scale, "full") == 0;
  }();
  return full;
}

std::uint32_t Seed() {
  const char* seed = std::getenv("TESSALY_STRESS_SEED");
  if (seed != nullptr && *seed != '\0')
    return static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
  return std::random_device()();
}

}  // namespace stress
