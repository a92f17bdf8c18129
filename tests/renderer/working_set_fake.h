// Stands in for the process working-set calls of the platform layer in this test program,
// so that tests see every call and choose what the system reports.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace working_set_fake {

inline HANDLE const kProcess = reinterpret_cast<HANDLE>(0x7e55);

struct Limits {
  HANDLE process;
  SIZE_T minimum;
  SIZE_T maximum;
  friend bool operator==(const Limits&, const Limits&) = default;
};

struct State {
  int currentProcessCalls = 0;
  bool getSucceeds = true;
  SIZE_T currentMinimum = 0;
  SIZE_T currentMaximum = 0;
  std::vector<HANDLE> getCalls;
  std::vector<Limits> setCalls;
};

// Calls made so far, and what GetProcessWorkingSetSize answers. Reset between tests, except
// for currentProcessCalls, which counts for the whole program.
State& state();
void reset();

}  // namespace working_set_fake
