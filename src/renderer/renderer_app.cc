#include "renderer/renderer_app.h"

RendererApp::RendererApp()
    : restoredMinimumWorkingSetSize_(static_cast<SIZE_T>(-1)),
      restoredMaximumWorkingSetSize_(static_cast<SIZE_T>(-1)) {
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
