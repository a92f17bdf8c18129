#include "renderer/renderer_app.h"

RendererApp::RendererApp() {
  QueryRouterConfig config;
  config.queryFunctionName = kDefaultQueryFunctionName;
  config.cancelFunctionName = kDefaultCancelFunctionName;
  messageRouter_ = QueryRouter::Create(config);
}

RendererApp::~RendererApp() {
  messageRouter_ = nullptr;
  initializeInfo_ = nullptr;
}

CefRefPtr<CefRenderProcessHandler> RendererApp::GetRenderProcessHandler() { return this; }
