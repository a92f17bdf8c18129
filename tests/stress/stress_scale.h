// How large the stress and fault tests run. The test suite runs the short forms; scripts/stress
// sets TESSALY_STRESS_SCALE=full for the full sizes. Either way every wait is bounded.
#pragma once

#include <cstdint>

namespace stress {

bool FullScale();

// TESSALY_STRESS_SEED when it is set, so that a failing run can be repeated; else a new one.
std::uint32_t Seed();

inline std::int64_t Sized(std::int64_t shortSize, std::int64_t fullSize) {
  return FullScale() ? fullSize : shortSize;
}

// Built with AddressSanitizer: freed memory waits in its quarantine instead of going back to the
// heap, so resident sizes grow with every allocation and say nothing about leaks; LeakSanitizer
// checks those at the child's exit instead.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace stress
