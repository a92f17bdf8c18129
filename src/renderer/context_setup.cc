#include "bridge/v8_handler.h"
#include "engine/cef_browser.h"
#include "engine/cef_v8.h"
#include "platform/win32.h"
#include "renderer/browser_messages.h"
#include "renderer/dom_ready_extension.h"
#include "renderer/renderer_app.h"

void RendererApp::OnWebKitInitialized() { RegisterDomReadyExtension(); }

void RendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
  // The query functions come first: the DOM-ready listener started below calls `cefQuery`.
  messageRouter_->HandleContextCreated(browser, frame, context);
  OutputDebugStringW(L"OnContextCreated start\n");

  CefRefPtr<CefV8Value> global = context->GetGlobal();
  frame->ExecuteJavaScript(u"InitDomEventListener();", kDomReadyScriptUrl, 0);

  // One handler serves every function of this context; the function values keep it alive.
  CefRefPtr<V8Handler> handler = new V8Handler();
  CefRefPtr<CefV8Value> external = CefV8Value::CreateObject(nullptr);
  global->SetValue(u"cefNewSession", CefV8Value::CreateFunction(u"cefNewSession", handler),
                   V8_PROPERTY_ATTRIBUTE_READONLY);

  // Without the host's list the page keeps its own `external`.
  CefRefPtr<CefListValue> names =
      initializeInfo_ ? initializeInfo_->GetList(initialize_info_message::kExternalFunctions)
                      : nullptr;
  if (!names) return;
  for (std::size_t index = 0; index < names->GetSize(); ++index) {
    const CefString name = names->GetString(index);
    external->SetValue(name, CefV8Value::CreateFunction(name, handler),
                       V8_PROPERTY_ATTRIBUTE_READONLY);
  }
  global->SetValue(u"external", external, V8_PROPERTY_ATTRIBUTE_NONE);
  OutputDebugStringW(L"OnContextCreated cefNewSession added end\n");
}

void RendererApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context) {
  messageRouter_->HandleContextReleased(browser, frame, context);
}
