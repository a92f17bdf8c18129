#include "engine/cef_process_message.h"

#include <utility>

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(CefString name) {
  return new CefProcessMessage(std::move(name), CefListValue::Create());
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  return new CefProcessMessage(name_, arguments_->Copy());
}
