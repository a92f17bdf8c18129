// Process messages: a name and an argument list, sent between the browser and renderer processes.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_string.h"
#include "engine/cef_values.h"

enum CefProcessId {
  PID_BROWSER = 0,
  PID_RENDERER = 1,
};

class CefProcessMessage final : public CefRefCounted<CefBase> {
 public:
  static CefRefPtr<CefProcessMessage> Create(CefString name);

  bool IsValid() const { return true; }
  const CefString& GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
  CefRefPtr<CefProcessMessage> Copy() const;

 private:
  CefProcessMessage(CefString name, CefRefPtr<CefListValue> arguments)
      : name_(std::move(name)), arguments_(std::move(arguments)) {}
  CefString name_;
  CefRefPtr<CefListValue> arguments_;
};
