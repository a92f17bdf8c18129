#include "startup/process_entry.h"

#include <string>

#include "engine/cef_app.h"
#include "engine/cef_command_line.h"
#include "renderer/renderer_app.h"
#include "startup/config.h"
#include "startup/module_directory.h"
#include "startup/process_kind.h"

namespace {

// Programs the engine starts through the shell get the harmless stand-in beside the
// executable instead of the system's command interpreter.
void PointComSpecAtDummyShell() {
  const std::wstring comSpec = GetModuleDirectory() + L"dummy_cmd.exe";
  SetEnvironmentVariableW(L"ComSpec", comSpec.c_str());
}

}  // namespace

int wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand) {
  InitLogAndConfig();
  PointComSpecAtDummyShell();
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

  CefMainArgs mainArgs(instance);
  CefRefPtr<CefCommandLine> processCommandLine = CefCommandLine::CreateCommandLine();
  CefRefPtr<CefApp> app;
  // Without a command-line object (an engine library of another API version) the kind is
  // unknown, so no application is passed; the engine then refuses to run and returns 0.
  if (processCommandLine) {
    processCommandLine->InitFromString(GetCommandLineW());
    if (processCommandLine->GetSwitchValue(u"qv-high-dpi-support") == CefString(u"1")) {
      cef_enable_highdpi_support();
    }
    if (ClassifyProcess(processCommandLine) == ProcessKind::Renderer) app = new RendererApp();
  }

  const int exitCode = CefExecuteProcess(mainArgs, app, nullptr);
  app = nullptr;
  processCommandLine = nullptr;
  return exitCode;
}
