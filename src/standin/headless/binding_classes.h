// The classes of the page's script objects, one file each, which PageBindings makes and owns;
// and the members that more than one of them lists, defined with the class named beside them.
#pragma once

#include "standin/script/script_types.h"

namespace headless::bindings {

script::ClassRef CreateWindowClass();    // window_binding.cc
script::ClassRef CreateConsoleClass();   // console_binding.cc
script::ClassRef CreateLocationClass();  // location_binding.cc
script::ClassRef CreateDocumentClass();  // document_binding.cc
script::ClassRef CreateElementClass();   // element_binding.cc

// window_binding.cc: the event target methods of `window` and `document`, and their
// `location` (assigning it navigates).
script::ValueRef AddEventListener(script::ContextRef ctx, script::ObjectRef function,
                                  script::ObjectRef thisObject, size_t count,
                                  const script::ValueRef arguments[], script::ValueRef* exception);
script::ValueRef RemoveEventListener(script::ContextRef ctx, script::ObjectRef function,
                                     script::ObjectRef thisObject, size_t count,
                                     const script::ValueRef arguments[],
                                     script::ValueRef* exception);
script::ValueRef GetLocation(script::ContextRef ctx, script::ObjectRef object,
                             script::StringRef name, script::ValueRef* exception);
bool SetLocation(script::ContextRef ctx, script::ObjectRef object, script::StringRef name,
                 script::ValueRef value, script::ValueRef* exception);

// document_binding.cc: getElementsByTagName of documents and elements.
script::ValueRef GetElementsByTagName(script::ContextRef ctx, script::ObjectRef function,
                                      script::ObjectRef thisObject, size_t count,
                                      const script::ValueRef arguments[],
                                      script::ValueRef* exception);

// element_binding.cc: appendChild of elements and documents.
script::ValueRef AppendChild(script::ContextRef ctx, script::ObjectRef function,
                             script::ObjectRef thisObject, size_t count,
                             const script::ValueRef arguments[], script::ValueRef* exception);

}  // namespace headless::bindings
