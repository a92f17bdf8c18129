/*
 * Defines the working-set calls themselves, recording what the code under test passes in one
 * shared State and answering reads from it.
 */
#include "working_set_fake.h"

namespace working_set_fake {

State& state() {
  // Created at first use, so it is ready even for a call made during static initialisation.
  static State instance;
  return instance;
}

void reset() {
  // The count must outlive the reset, since the code under test does not fetch the handle again
  // for each test.
  const int currentProcessCalls = state().currentProcessCalls;
  state() = State{};
  state().currentProcessCalls = currentProcessCalls;
}

}  // namespace working_set_fake

HANDLE GetCurrentProcess() {
  ++working_set_fake::state().currentProcessCalls;
  return working_set_fake::kProcess;
}

BOOL GetProcessWorkingSetSize(HANDLE process, PSIZE_T minimumWorkingSetSize,
                              PSIZE_T maximumWorkingSetSize) {
  working_set_fake::State& state = working_set_fake::state();
  state.getCalls.push_back(process);
  // A failing read is still recorded, but leaves both output values untouched.
  if (!state.getSucceeds) return FALSE;
  *minimumWorkingSetSize = state.currentMinimum;
  *maximumWorkingSetSize = state.currentMaximum;
  return TRUE;
}

BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimumWorkingSetSize,
                              SIZE_T maximumWorkingSetSize) {
  working_set_fake::state().setCalls.push_back(
      {process, minimumWorkingSetSize, maximumWorkingSetSize});
  return TRUE;
}
