/*
 * Gives each new script context the query functions and the bridge's functions. A single router,
 * made with the application, is told of the creation and release of the contexts and gets the
 * process messages, while each context has a V8Handler of its own.
 */
#include "router_app.h"

#include "bridge/v8_handler.h"
#include "engine/cef_v8.h"

namespace stress {

RouterApp::RouterApp() : router_(QueryRouter::Create(QueryRouterConfig{})) {}

void RouterApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
  router_->HandleContextCreated(browser, frame, context);
  CefRefPtr<V8Handler> handler = new V8Handler();
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  global->SetValue(u"cefNewSession", CefV8Value::CreateFunction(u"cefNewSession", handler),
                   V8_PROPERTY_ATTRIBUTE_READONLY);
  CefRefPtr<CefV8Value> external = CefV8Value::CreateObject(nullptr);
  external->SetValue(kExternalFunction, CefV8Value::CreateFunction(kExternalFunction, handler),
                     V8_PROPERTY_ATTRIBUTE_READONLY);
  // The functions are set read-only, but `external` itself has no such attribute, so a page can
  // put something else in its place.
  global->SetValue(u"external", external, V8_PROPERTY_ATTRIBUTE_NONE);
}

void RouterApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
  router_->HandleContextReleased(browser, frame, context);
}

bool RouterApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                         CefRefPtr<CefProcessMessage> message) {
  // The router alone decides whether a message counts as handled; no other receiver is tried here.
  return router_->HandleProcessMessage(browser, sourceProcess, message);
}

}  // namespace stress
