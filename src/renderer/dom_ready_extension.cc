#include "renderer/dom_ready_extension.h"

#include "engine/cef_v8.h"

const char16_t kDomReadyExtensionName[] = u"v8/test";

// The text belongs to the renderer's contract with the host, so it stays exactly as it has
// always been shipped, odd indentation (tabs with a stray blank) and the blank after `"1.0",`
// included.
const char16_t kDomReadyScript[] =
    u"\n"
    u"\t\tfunction InitDomEventListener() {\n"
    u"\t\t\tdocument.addEventListener(\"DOMContentLoaded\", function(event){\n"
    u"\t\t\t\tconsole.log(\"on dom ready\");\n"
    u"\t\t\t \tvar sourceCode = document.getElementsByTagName('html')[0].outerHTML;\n"
    u"\t\t\t \tvar dom_event_request = {\n"
    u"\t\t\t \t\t\"v\":\"1.0\", \n"
    u"\t\t\t \t\t\"method\":\"external._OnDOMContentLoaded\",\n"
    u"\t\t\t \t\t\"params\":[sourceCode,window.location.href],\n"
    u"\t\t\t \t};\n"
    u"\t\t\t \tvar dom_event_query = {\n"
    u"\t\t\t \t\trequest: JSON.stringify(dom_event_request),\n"
    u"\t\t\t \t\tpersistent: false,\n"
    u"\t\t\t \t\tonSuccess: function(response) {console.log(\"dom ready success!\");},\n"
    u"\t\t\t \t\tonFailure: function(err_code, err_msg) {console.log(\"dom ready failed! "
    u"err_code=\", err_code, \", err_msg=\", err_msg);},\n"
    u"\t\t\t \t};\n"
    u"\t\t\t\twindow.cefQuery(dom_event_query);\n"
    u"\t\t\t\tconsole.log(\"on dom ready exit\");\n"
    u"\t\t\t});\n"
    u"\t\t}\n"
    u"\t";

const char16_t kDomReadyScriptUrl[] = u"http://tessaly.renderer/dom_event.js";

void RegisterDomReadyExtension() {
  CefRegisterExtension(kDomReadyExtensionName, kDomReadyScript, nullptr);
}
