// The process entry: prepares the process, then hands it to the engine's sub-process entry.
#pragma once

#include "platform/win32.h"

// Returns the engine's exit code. Only `instance` is used; the command line is read again
// with GetCommandLineW.
int wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);
