// The process message of the script bridge, defined here once for the bridge and whoever plays
// the browser process: its name and what each argument position holds.
#pragma once

#include <cstddef>

// Renderer to browser: the engine let go of a session object that `cefNewSession` made.
namespace session_released_message {
inline constexpr char16_t kName[] = u"sessionReleased";
inline constexpr std::size_t kSessionId = 0;    // int
inline constexpr std::size_t kSessionName = 1;  // string, the name the session was made with
}  // namespace session_released_message
