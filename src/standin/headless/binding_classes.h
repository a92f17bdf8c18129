// The classes of the page's script objects, one file each, which PageBindings makes and owns;
// and the members that more than one of them lists, defined with the class named beside them.
#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace headless::bindings {

JSClassRef CreateWindowClass();    // window_binding.cc
JSClassRef CreateConsoleClass();   // console_binding.cc
JSClassRef CreateLocationClass();  // location_binding.cc
JSClassRef CreateDocumentClass();  // document_binding.cc
JSClassRef CreateElementClass();   // element_binding.cc

// window_binding.cc: the event target methods of `window` and `document`, and their
// `location` (assigning it navigates).
JSValueRef AddEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                            size_t count, const JSValueRef arguments[], JSValueRef* exception);
JSValueRef RemoveEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                               size_t count, const JSValueRef arguments[], JSValueRef* exception);
JSValueRef GetLocation(JSContextRef ctx, JSObjectRef object, JSStringRef name,
                       JSValueRef* exception);
bool SetLocation(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                 JSValueRef* exception);

// document_binding.cc: getElementsByTagName of documents and elements.
JSValueRef GetElementsByTagName(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                size_t count, const JSValueRef arguments[], JSValueRef* exception);

// element_binding.cc: appendChild of elements and documents.
JSValueRef AppendChild(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t count,
                       const JSValueRef arguments[], JSValueRef* exception);

}  // namespace headless::bindings
