/*
 * Turns a plain main into a wWinMain call; argv is stored first because GetCommandLineW reads the
 * command line from there.
 */
#include "platform/win32.h"
#include "startup/process_entry.h"

int main(int argc, char** argv) {
  platform::SetCommandLineFromArgv(argc, argv);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW);
}
