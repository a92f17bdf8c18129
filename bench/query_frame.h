// The query message of a page's request as the renderer sends it to the browser process:
// [browser, name, [frame id, main-frame flag, context id, request id, request, persistent
// flag]], for benchmarks that time its bytes without a page behind them.
#pragma once

#include "engine/cef_values.h"
#include "router/query_messages.h"
#include "standin/wire/protocol.h"

inline wire::Frame QueryFrame(const CefString& request) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetInt(query_message::kFrameIdLow, 1);
  arguments->SetInt(query_message::kFrameIdHigh, 0);
  arguments->SetBool(query_message::kIsMainFrame, true);
  arguments->SetInt(query_message::kContextId, 1);
  arguments->SetInt(query_message::kRequestId, 1);
  arguments->SetString(query_message::kRequest, request);
  arguments->SetBool(query_message::kPersistent, false);
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 1);
  args->SetString(1, kDefaultQueryMessageName);
  args->SetList(2, arguments);
  return {wire::FrameKind::kRendererMessage, args};
}
