// The script value that "onSuccess" receives for a success response.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_string.h"
#include "engine/cef_v8.h"

// A JSON scalar becomes the matching value (see ClassifyJsonResponse); an object, an array,
// text that is not JSON, and anything that fails on the way reach the page as the response
// string, unchanged and complete. The JSON text ends at the first U+0000. Needs a current or
// entered context.
CefRefPtr<CefV8Value> ResponseToValue(const CefString& response);
