// The sink that SetDebugOutputSink installs, as the debug output of each system reads it.
#pragma once

#include <memory>

#include "platform/win32.h"

namespace platform {

// The sink set last; none when it was removed or never set.
std::shared_ptr<const DebugOutputSink> CurrentDebugOutputSink();

// Starts whatever the system needs before a sink can see its debug output, unless it runs
// already. Called for every sink that is set, before it takes effect, under the lock that guards
// the sink, so never by two threads at once. Nothing on POSIX, where OutputDebugString* hands its
// text to the sink itself.
void WatchDebugOutput();

}  // namespace platform
