// The native side of `cefNewSession` and of the functions on a context's `external` object.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_v8.h"

// One per context; it dispatches on the function's name alone, so a name means the same
// thing on `window` and on `external`.
class V8Handler : public CefRefCounted<CefV8Handler> {
 public:
  // "cefNewSession" returns a new session object, "createObject" and "CreateObject" the
  // notice text; every other name gives undefined. Never throws into script.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  ~V8Handler() override = default;
};
