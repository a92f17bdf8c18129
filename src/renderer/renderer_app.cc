/*
 * Sets up and releases the state that the render-process callbacks share; the router exists before
 * any callback can use it.
 */
#include "renderer/renderer_app.h"

RendererApp::RendererApp() {
  QueryRouterConfig config;
  config.queryFunctionName = u"cefQuery";
  config.cancelFunctionName = u"cefQueryCancel";
  messageRouter_ = QueryRouter::Create(config);
}

RendererApp::~RendererApp() {
  messageRouter_ = nullptr;
  initializeInfo_ = nullptr;
}

CefRefPtr<CefRenderProcessHandler> RendererApp::GetRenderProcessHandler() { return this; }
