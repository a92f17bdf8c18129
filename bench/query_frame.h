// The query message of a page's request as the renderer sends it to the browser process:
// [browser, "cefQueryMsg", [frame id, main-frame flag, context id, request id, request,
// persistent flag]], for benchmarks that time its bytes without a page behind them.
#pragma once

#include "engine/cef_values.h"
#include "standin/wire/protocol.h"

inline wire::Frame QueryFrame(const CefString& request) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetInt(0, 1);
  arguments->SetInt(1, 0);
  arguments->SetBool(2, true);
  arguments->SetInt(3, 1);
  arguments->SetInt(4, 1);
  arguments->SetString(5, request);
  arguments->SetBool(6, false);
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 1);
  args->SetString(1, "cefQueryMsg");
  args->SetList(2, arguments);
  return {wire::FrameKind::kRendererMessage, args};
}
