#include "bridge/cef_v8_session.h"

#include <string>
#include <utility>

#include "bridge/session_messages.h"
#include "engine/cef_process_message.h"
#include "platform/win32.h"

CefV8Session::CefV8Session(CefString name, std::uint32_t sessionId, CefRefPtr<CefBrowser> browser)
    : name_(std::move(name)), sessionId_(sessionId), browser_(std::move(browser)) {}

CefV8Session::~CefV8Session() {
  const std::wstring trace =
      L"~CefV8Session name=" + name_.ToWString() + L" sessionID=" + std::to_wstring(sessionId_);
  OutputDebugStringW(trace.c_str());

  if (!browser_) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(session_released_message::kName);
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetInt(session_released_message::kSessionId, static_cast<int>(sessionId_));
  arguments->SetString(session_released_message::kSessionName, name_);
  browser_->SendProcessMessage(PID_BROWSER, message);
}
