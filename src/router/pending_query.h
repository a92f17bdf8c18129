// One query that still waits for the browser process's answer.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_v8.h"

struct PendingQuery {
  // Stays registered after a success answer, so it can be answered any number of times.
  bool persistent = false;
  // The page's "onSuccess" and "onFailure" functions; either may be empty. Deleting the record
  // releases them without calling them.
  CefRefPtr<CefV8Value> successCallback;
  CefRefPtr<CefV8Value> failureCallback;
};
