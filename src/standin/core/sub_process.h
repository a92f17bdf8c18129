// What the engine's sub-process entry decides before it would run a renderer, the same in every
// build of the engine library.
#pragma once

#include <optional>

namespace engine {

// The exit code of a start that runs no renderer: 0 for a caller built against another API
// version, -1 without a `type` switch (the caller would be the browser process), 0 for a kind
// other than "renderer". Empty when the process command line asks for a renderer.
std::optional<int> ExitCodeWithoutRenderer(int apiVersion);

}  // namespace engine
