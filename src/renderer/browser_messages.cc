#include "renderer/browser_messages.h"

#include <cstddef>
#include <string>

#include "engine/cef_browser.h"
#include "engine/cef_v8.h"
#include "log/logger.h"
#include "platform/win32.h"
#include "renderer/renderer_app.h"

namespace {

// Obtained once and kept for every later working-set call; the initialisation of a
// function-local static is thread-safe by itself.
HANDLE OwnProcess() {
  static const HANDLE process = GetCurrentProcess();
  return process;
}

}  // namespace

bool RendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                           CefProcessId sourceProcess,
                                           CefRefPtr<CefProcessMessage> message) {
  const std::u16string& units = message->GetName().ToString16();
  if (units == initialize_info_message::kName) {
    return StoreInitializeInfo(message->GetArgumentList());
  }
  if (units == call_js_message::kName) return CallPageFunction(browser, message->GetArgumentList());
  if (units == window_visibility_message::kName) {
    return ApplyWindowVisibility(message->GetArgumentList());
  }
  return messageRouter_->HandleProcessMessage(browser, sourceProcess, message);
}

// A deep copy, empty nested lists and dictionaries included, so the settings share nothing
// with the message. A message without a dictionary leaves the settings as they were.
bool RendererApp::StoreInitializeInfo(CefRefPtr<CefListValue> arguments) {
  OutputDebugStringW(L"OnProcessMessageReceived start\n");
  CefRefPtr<CefDictionaryValue> settings =
      arguments->GetDictionary(initialize_info_message::kSettings);
  if (settings) initializeInfo_ = settings->Copy(false);
  return true;
}

// Calls `window[name](arg1, ...)` in the main frame with every argument as a string. A
// browser whose main frame has no script context has nothing to call: handled all the same.
bool RendererApp::CallPageFunction(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefListValue> arguments) {
  comlib::log::Logger::getLogger("")->debug("RendererApp::OnProcessMessageReceived, CallJs");

  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
  if (!context) return true;
  if (!context->Enter()) return false;

  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<CefV8Value> function =
      global->GetValue(arguments->GetString(call_js_message::kFunctionName));
  if (function && function->IsFunction()) {
    CefV8ValueList callArguments;
    for (std::size_t index = call_js_message::kFirstArgument; index < arguments->GetSize();
         ++index) {
      callArguments.push_back(CefV8Value::CreateString(arguments->GetString(index)));
    }
    function->ExecuteFunctionWithContext(context, global, callArguments);
  }

  context->Exit();
  return true;
}

// Hiding trims the working set after saving its limits; showing puts the saved limits back.
// Until a hide has saved limits both hold all bits set, which the system reads as a request
// to trim, so a show that comes first trims as a hide does; the host relies on nothing else.
bool RendererApp::ApplyWindowVisibility(CefRefPtr<CefListValue> arguments) {
  const HANDLE process = OwnProcess();
  const bool show = arguments->GetBool(window_visibility_message::kShown);
  comlib::log::Logger::getLogger("")->info(
      "RendererApp::OnProcessMessageReceived, show = {}, restoredMinimumWorkingSetSize_={}, "
      "restoredMaximumWorkingSetSize_={}",
      show, restoredMinimumWorkingSetSize_, restoredMaximumWorkingSetSize_);

  if (show) {
    if (restoredMinimumWorkingSetSize_ != 0 || restoredMaximumWorkingSetSize_ != 0) {
      SetProcessWorkingSetSize(process, restoredMinimumWorkingSetSize_,
                               restoredMaximumWorkingSetSize_);
    }
    return true;
  }

  SIZE_T minimum = platform::kTrimWorkingSet;
  SIZE_T maximum = platform::kTrimWorkingSet;
  if (GetProcessWorkingSetSize(process, &minimum, &maximum) && maximum != 0) {
    restoredMinimumWorkingSetSize_ = minimum;
    restoredMaximumWorkingSetSize_ = maximum;
  }
  SetProcessWorkingSetSize(process, platform::kTrimWorkingSet, platform::kTrimWorkingSet);
  return true;
}
