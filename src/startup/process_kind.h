// The kind of sub-process the engine started this executable as.
#pragma once

#include "engine/cef_command_line.h"

enum class ProcessKind {
  Browser = 0,   // no `type` switch
  Renderer = 1,  // `type` is exactly "renderer"
  Other = 2,     // any other `type`, an empty one included
};

// Takes its own reference, so the caller keeps the command line it passes.
ProcessKind ClassifyProcess(CefRefPtr<CefCommandLine> commandLine);
