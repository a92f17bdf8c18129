// What the engine's sub-process entry decides before it would run a renderer, the same in every
// build of the engine library.
#pragma once

#include <optional>
#include <string>

#include "engine/cef_app.h"

namespace engine {

// The exit code of a start that runs no renderer: 0 for a caller built against another API
// version, -1 without a `type` switch (the caller would be the browser process), 0 for a kind
// other than "renderer". Empty when the process command line asks for a renderer.
std::optional<int> ExitCodeWithoutRenderer(int apiVersion);

class Backend;

// What a renderer engine library exports under kHeadlessBackendSymbol.
using BackendFactory = Backend* (*)();

// The backend that the factory of the library at `shownPath` gives; nullptr, with the reason on
// standard error, when the library exports none or the factory gives none.
Backend* BackendFromFactory(BackendFactory factory, const std::string& shownPath);

// The sub-process entry of every build: a start that runs no renderer ends as
// ExitCodeWithoutRenderer says; a renderer runs on the backend already installed (the WebKit
// extension installs its own), or else on the one `loadBackend` gives, which is installed.
int ExecuteProcess(int apiVersion, const CefMainArgs& args, CefRefPtr<CefApp> application,
                   Backend* (*loadBackend)());

}  // namespace engine
