// The ids of one kind that the router issues: 1, 2, ..., 2147483647, -2147483648, ..., -1, 1,
// ... 0 is never issued, since it means "no id" (and, in a cancel message, "every query").
#pragma once

#include <cstdint>

class IdCounter {
 public:
  // A counter that has issued nothing yet.
  IdCounter() = default;
  // A counter that goes on after `last`. What it issued before is unknown, so from the first id
  // on it passes over those still in use, as a counter that has come round does.
  explicit IdCounter(std::int32_t last) : last_(last), cameRound_(true) {}

  // Once the counter has come round, an id for which `inUse(id)` is true is passed over, so that
  // one id never names two live things; far fewer than 2^32 things are ever alive at once. Until
  // then every id is new and `inUse`, which may have to search, is not asked.
  template <class InUse>
  std::int32_t Next(InUse&& inUse) {
    if (last_ == -1) cameRound_ = true;
    auto candidate = static_cast<std::uint32_t>(last_);
    do {
      ++candidate;
      if (candidate == 0) ++candidate;
    } while (cameRound_ && inUse(static_cast<std::int32_t>(candidate)));
    last_ = static_cast<std::int32_t>(candidate);
    return last_;
  }

 private:
  std::int32_t last_ = 0;
  bool cameRound_ = false;
};
