// Issuing context ids and request ids from a signed 32-bit counter.
#pragma once

#include <cstdint>

// Advances `last` to the next id and returns it: 1, 2, ..., 2147483647, -2147483648, ..., -1, 1,
// ... 0 is never issued, since it means "no id" (and, in a cancellation, "every query"). An id
// for which `inUse(id)` is true is passed over, so that after the counter has come round one id
// never names two live things; far fewer than 2^32 things are ever alive at once.
template <class InUse>
std::int32_t NextId(std::int32_t& last, InUse&& inUse) {
  auto candidate = static_cast<std::uint32_t>(last);
  do {
    ++candidate;
    if (candidate == 0) ++candidate;
  } while (inUse(static_cast<std::int32_t>(candidate)));
  last = static_cast<std::int32_t>(candidate);
  return last;
}
