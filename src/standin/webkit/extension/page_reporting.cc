/*
 * Makes a document report its console calls, uncaught errors, load event and timeouts.
 * InstallPageReporting evaluates a script wrapper in a new context and hands it four native
 * functions, which the wrapper calls from its replaced console methods, timers and event
 * listeners. Each native function finds its FrameContext through the host's map, so the context
 * must be registered there before the wrapper is installed. Console, error and load reports leave
 * on the page's channel, while timeout changes go to the host's idle accounting.
 */
#include "standin/webkit/extension/page_reporting.h"

#include <string>
#include <utility>

#include "standin/core/function_task.h"
#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"
#include "standin/webkit/extension/page_browser.h"
#include "standin/webkit/extension/web_host.h"

namespace webkit_extension {

namespace {

// Frame ids are 64 bits wide and a list's integers are not, so they travel as decimal text, the
// form in which an eval names its frame too.
CefString FrameText(std::int64_t frame) { return CefString(std::to_string(frame)); }

// After the page's own "load" listeners, which run after the wrapper's (it was added first).
void ReportLoaded(FrameContext& loaded) {
  // The task runs later, when the document may have been replaced. The reference keeps the context
  // object itself alive until then.
  CefRefPtr<FrameContext> context(&loaded);
  auto report = [context] {
    PageBrowser* browser = context->browser();
    PageFrame* frame = context->frame();
    // Checked when the task runs, not when it is posted: a page closed or a document released in
    // between sends no load report.
    if (!context->IsValid() || !browser || !frame || !browser->IsOpen()) return;
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, browser->GetIdentifier());
    args->SetString(1, FrameText(frame->GetIdentifier()));
    args->SetString(2, frame->GetURL());
    args->SetBool(3, frame->IsMain());
    browser->channel().Send(wire::FrameKind::kLoaded, args);
  };
  // A posted task does not run in place even with a delay of 0, and that is what puts the report
  // behind the page's own load listeners.
  WebHost::Instance().PostTask(engine::MakeTask(std::move(report)), 0);
}

// Called with the functions below. It keeps what it calls later (Reflect.apply, the original
// console methods) from the moment the context was made, so a page that replaces them later
// changes only what it calls itself. Uncaught errors read as the stand-in's console line for
// them: "Uncaught " and the error as text; the page-error report gives the error as text and
// where it was thrown, as far as the error event knows.
constexpr char kWrapper[] = R"js((function (report, loaded, timeouts, pageError) {
  "use strict";
  var apply = Reflect.apply;
  var slice = Array.prototype.slice;
  var globalEval = eval;
  var setTimeoutOriginal = setTimeout;
  var clearTimeoutOriginal = clearTimeout;
  var waiting = Object.create(null);
  function done(id) {
    if (!(id in waiting)) return;
    delete waiting[id];
    timeouts(-1);
  }
  window.setTimeout = function (callback, delay) {
    var rest = apply(slice, arguments, [2]);
    var id = apply(setTimeoutOriginal, window, [function () {
      try {
        if (typeof callback === "function") apply(callback, window, rest);
        else globalEval(String(callback));
      } finally {
        done(id);
      }
    }, delay]);
    waiting[id] = true;
    timeouts(1);
    return id;
  };
  window.clearTimeout = function (id) {
    done(id);
    return apply(clearTimeoutOriginal, window, [id]);
  };
  var levels = [["log", "log"], ["debug", "log"], ["info", "info"], ["warn", "warn"],
                ["error", "error"]];
  for (var i = 0; i < levels.length; ++i) {
    (function (name, level) {
      var original = console[name];
      console[name] = function () {
        report(level, arguments);
        if (typeof original === "function") return apply(original, console, arguments);
      };
    })(levels[i][0], levels[i][1]);
  }
  addEventListener("error", function (event) {
    var error = event.error;
    var text = error !== undefined && error !== null ? String(error) : String(event.message);
    report("error", ["Uncaught " + text]);
    var stack = error !== null && typeof error === "object" && typeof error.stack === "string"
        ? error.stack : "";
    pageError(text, String(event.filename || ""), event.lineno | 0, event.colno | 0, stack);
  });
  addEventListener("load", function () { loaded(); });
}))js";

std::string Text(JSContextRef ctx, JSValueRef value) { return script::ValueToUtf8(ctx, value); }

// report(level, values): the values as text, separated by blanks, as the stand-in's console
// writes them.
JSValueRef Report(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                  const JSValueRef arguments[], JSValueRef*) {
  FrameContext* context = WebHost::Instance().ContextFor(ctx);
  // The second argument is the arguments object of a console call, or the one-element array that
  // the error listener builds; both are read by length and index.
  if (!context || count < 2 || !JSValueIsObject(ctx, arguments[1])) {
    return JSValueMakeUndefined(ctx);
  }
  JSObjectRef values = JSValueToObject(ctx, arguments[1], nullptr);
  script::JsString lengthKey("length");
  const double length =
      JSValueToNumber(ctx, JSObjectGetProperty(ctx, values, lengthKey.get(), nullptr), nullptr);
  std::string text;
  // A length that is not a number fails the first comparison, so the text stays empty. For
  // console.log("a", 1) the length is 2 and the text becomes "a 1", with a blank before each value
  // but the first.
  for (unsigned i = 0; length > 0 && i < length; ++i) {
    if (i) text += ' ';
    text += Text(ctx, JSObjectGetPropertyAtIndex(ctx, values, i, nullptr));
  }
  CefRefPtr<FrameContext> keep(context);
  ReportConsole(*context, Text(ctx, arguments[0]), text);
  return JSValueMakeUndefined(ctx);
}

// timeouts(change): +1 for a timeout set, -1 for one that ran or was cleared.
JSValueRef Timeouts(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                    const JSValueRef arguments[], JSValueRef*) {
  FrameContext* context = WebHost::Instance().ContextFor(ctx);
  // The wrapper remembers the ids still waiting, so each timeout is counted down once. Setting one
  // gives +1 and running it gives -1; clearing it afterwards finds no waiting id and changes
  // nothing. A timeout cleared before it runs gives its -1 at the clearing.
  if (context && count == 1) {
    // The host's map holds plain pointers, and a count that goes down starts the host's after-work
    // turn, so the context is held across the call.
    CefRefPtr<FrameContext> keep(context);
    WebHost::Instance().CountTimeouts(*context,
                                      JSValueToNumber(ctx, arguments[0], nullptr) > 0 ? 1 : -1);
  }
  return JSValueMakeUndefined(ctx);
}

// pageError(message, url, line, column, stack)
JSValueRef PageError(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                     const JSValueRef arguments[], JSValueRef*) {
  FrameContext* context = WebHost::Instance().ContextFor(ctx);
  // The wrapper passes five values; a call with fewer is ignored, so the indexes below stay within
  // the array.
  if (!context || count < 5) return JSValueMakeUndefined(ctx);
  script::PageError error;
  error.message = Text(ctx, arguments[0]);
  error.url = Text(ctx, arguments[1]);
  // The wrapper has already put line and column through "| 0", so they are 32-bit integers and the
  // casts lose nothing. A position the error event does not know arrives as 0.
  error.line = static_cast<int>(JSValueToNumber(ctx, arguments[2], nullptr));
  error.column = static_cast<int>(JSValueToNumber(ctx, arguments[3], nullptr));
  error.stack = Text(ctx, arguments[4]);
  CefRefPtr<FrameContext> keep(context);
  ReportPageError(*context, error);
  return JSValueMakeUndefined(ctx);
}

JSValueRef Loaded(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                  JSValueRef*) {
  FrameContext* context = WebHost::Instance().ContextFor(ctx);
  // Called from inside the window's load event, so nothing is sent yet; ReportLoaded posts the
  // report.
  if (context) ReportLoaded(*context);
  return JSValueMakeUndefined(ctx);
}

}  // namespace

void ReportConsole(FrameContext& context, std::string_view level, std::string_view text) {
  PageBrowser* browser = context.browser();
  PageFrame* frame = context.frame();
  if (!browser || !frame || !browser->IsOpen()) return;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  // The slots are read by position on the other side: browser id, frame id, level, text.
  args->SetInt(0, browser->GetIdentifier());
  args->SetString(1, FrameText(frame->GetIdentifier()));
  args->SetString(2, CefString(level));
  args->SetString(3, CefString(text));
  browser->channel().Send(wire::FrameKind::kConsole, args);
}

void ReportPageError(FrameContext& context, const script::PageError& error) {
  PageBrowser* browser = context.browser();
  PageFrame* frame = context.frame();
  if (!browser || !frame || !browser->IsOpen()) return;
  // Filled by position, so this order must follow the order of the fields in
  // wire::PageErrorReport.
  const wire::PageErrorReport report{browser->GetIdentifier(),
                                     FrameText(frame->GetIdentifier()).ToString(),
                                     error.message,
                                     error.url,
                                     error.line,
                                     error.column,
                                     error.stack};
  browser->channel().Send(wire::FrameKind::kPageError, report.ToArguments());
}

void InstallPageReporting(FrameContext& context) {
  JSContextRef ctx = context.js();
  script::JsString code{CefString(kWrapper)};
  JSValueRef exception = nullptr;
  // The wrapper's source is one parenthesised function expression, so evaluating it runs none of
  // its body and gives the function as the result.
  JSValueRef wrapper = JSEvaluateScript(ctx, code.get(), nullptr, nullptr, 1, &exception);
  // If the wrapper cannot be made, the document goes on without reporting and the context is still
  // used.
  if (exception || !wrapper || !JSValueIsObject(ctx, wrapper)) return;
  // The order must match the wrapper's parameters: report, loaded, timeouts, pageError. Two
  // swapped entries would still be callable and would misreport silently. The 4 in the call below
  // is the length of this array.
  JSValueRef functions[] = {
      JSObjectMakeFunctionWithCallback(ctx, nullptr, &Report),
      JSObjectMakeFunctionWithCallback(ctx, nullptr, &Loaded),
      JSObjectMakeFunctionWithCallback(ctx, nullptr, &Timeouts),
      JSObjectMakeFunctionWithCallback(ctx, nullptr, &PageError),
  };
  JSObjectCallAsFunction(ctx, JSValueToObject(ctx, wrapper, nullptr), nullptr, 4, functions,
                         &exception);
}

}  // namespace webkit_extension
