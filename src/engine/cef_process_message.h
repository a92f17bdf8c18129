// Process messages: a name and an argument list, sent between the browser and renderer processes.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_string.h"
#include "engine/cef_values.h"

enum CefProcessId {
  PID_BROWSER = 0,
  PID_RENDERER = 1,
};

class CefProcessMessage : public virtual CefBase {
 public:
  static CefRefPtr<CefProcessMessage> Create(CefString name);

  virtual bool IsValid() const = 0;
  virtual const CefString& GetName() const = 0;
  virtual CefRefPtr<CefListValue> GetArgumentList() const = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() const = 0;
};
