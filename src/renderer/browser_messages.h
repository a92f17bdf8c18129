// The process messages between the browser process and the renderer application: the commands
// RendererApp handles itself and the navigations it hands over. Each is defined here once, its
// name and what each argument position holds, for the renderer and whoever plays the browser
// process. Arguments past those listed are ignored.
#pragma once

#include <cstddef>

// Browser to renderer: the host's initial settings, kept for the contexts created after it.
namespace initialize_info_message {
inline constexpr char16_t kName[] = u"initalize_info";  // the wire's own spelling
inline constexpr std::size_t kSettings = 0;             // dictionary
// In the settings: the list of names of the functions `window.external` gets.
inline constexpr char16_t kExternalFunctions[] = u"external";
}  // namespace initialize_info_message

// Browser to renderer: calls `window[name](arguments...)` in the main frame.
namespace call_js_message {
inline constexpr char16_t kName[] = u"CallJs";
inline constexpr std::size_t kFunctionName = 0;   // string
inline constexpr std::size_t kFirstArgument = 1;  // each one to the end read as a string
}  // namespace call_js_message

// Browser to renderer: the host's top-level window was shown or hidden.
namespace window_visibility_message {
inline constexpr char16_t kName[] = u"TopParentWndShowWindowNotify";
inline constexpr std::size_t kShown = 0;  // bool; false (or missing) for hidden
}  // namespace window_visibility_message

// Renderer to browser: a navigation the URL filter took over, so it did not load.
namespace before_navigation_message {
inline constexpr char16_t kName[] = u"OnBeforeNavigation";
inline constexpr std::size_t kUrl = 0;  // string
}  // namespace before_navigation_message
