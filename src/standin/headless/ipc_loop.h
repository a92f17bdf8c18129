// The renderer's loop over the browser process's channel: the turns, the frames and the answers,
// the same on every system. Only how the loop waits between turns, and how the channel is made
// and watched, are each system's own (ipc_renderer.cc, ipc_renderer_windows.cc).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "engine/cef_app.h"
#include "standin/headless/task_queue.h"
#include "standin/wire/protocol.h"

namespace headless {

// How long a renderer may go on once its browser process has gone, to end as it always does.
inline constexpr std::chrono::milliseconds kBrowserGoneGrace(250);
// What the browser watch writes before it ends a renderer that its page keeps busy.
inline constexpr char kBrowserGoneWhileBusy[] =
    "tessaly-child: the browser process has gone and the renderer is busy; ending it\n";

// Writes "tessaly-child: PROBLEM" to standard error.
void ReportRendererProblem(const std::string& problem);

// Runs a renderer on `channel` until the browser process closes it or asks the renderer to quit,
// then closes the renderer's browsers.
void ServeChannel(CefRefPtr<CefApp> application, wire::Channel& channel);

// Waits until the channel has input, another thread has posted work to `tasks`, or `timeout` has
// passed (without one, until either of the others), and takes in what the channel has received.
// False when the wait itself failed (reported). Each system has its own.
bool WaitForChannelOrTasks(wire::Channel& channel, TaskQueue& tasks,
                           std::optional<std::chrono::milliseconds> timeout);

}  // namespace headless
