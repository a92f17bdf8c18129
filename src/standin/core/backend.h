// The seam between the engine interface and the engine that implements it.
//
// The interface's static operations (value creation, the current context, extensions, tasks)
// forward to the installed backend. The headless engine is a library of its own, loaded only
// by renderers, so processes of other kinds never load the script engine; tests that link it
// install it themselves.
#pragma once

#include <cstdint>

#include "engine/cef_app.h"
#include "engine/cef_task.h"
#include "engine/cef_v8.h"

namespace engine {

class Backend {
 public:
  virtual ~Backend() = default;

  virtual CefRefPtr<CefV8Value> CreateUndefined() = 0;
  virtual CefRefPtr<CefV8Value> CreateNull() = 0;
  virtual CefRefPtr<CefV8Value> CreateBool(bool value) = 0;
  virtual CefRefPtr<CefV8Value> CreateInt(std::int32_t value) = 0;
  virtual CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value) = 0;
  virtual CefRefPtr<CefV8Value> CreateDouble(double value) = 0;
  virtual CefRefPtr<CefV8Value> CreateString(CefString value) = 0;
  virtual CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor) = 0;
  virtual CefRefPtr<CefV8Value> CreateArray(int length) = 0;
  virtual CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                               CefRefPtr<CefV8Handler> handler) = 0;

  virtual CefRefPtr<CefV8Context> GetCurrentContext() = 0;
  virtual CefRefPtr<CefV8Context> GetEnteredContext() = 0;
  virtual bool InContext() = 0;

  virtual bool RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                                 CefRefPtr<CefV8Handler> handler) = 0;

  virtual bool PostTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) = 0;
  virtual bool CurrentlyOn(CefThreadId threadId) = 0;

  // Runs a renderer process with the application's render-process handler until the browser
  // process closes the channel or asks it to quit; returns the exit code.
  virtual int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) = 0;
};

// Installs the backend (nullptr removes it). Without one, creation gives empty references,
// there is no current context, and posting fails.
void SetBackend(Backend* backend);
Backend* GetBackend();

// Hands one of the interface's static operations to the installed backend; without one it
// gives what the engine gives outside a renderer: empty references, no context, no threads.
template <class Result, class Call>
Result Forward(Call call) {
  Backend* backend = GetBackend();
  return backend ? call(*backend) : Result();
}

// Whether cef_enable_highdpi_support has been called in this process.
bool HighDpiSupportEnabled();

// The symbol the headless engine library exports: `extern "C" engine::Backend* NAME()`.
inline constexpr const char* kHeadlessBackendSymbol = "tessaly_headless_backend";
#ifdef _WIN32
inline constexpr const char* kHeadlessLibraryName = "libtessaly_headless.dll";
#else
inline constexpr const char* kHeadlessLibraryName = "libtessaly_headless.so";
#endif

}  // namespace engine
