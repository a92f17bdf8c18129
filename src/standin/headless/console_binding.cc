// `console`: its methods send their arguments, as text, to the browser process.
#include <string>

#include "standin/headless/binding_classes.h"
#include "standin/headless/binding_helpers.h"
#include "standin/headless/page_context.h"
#include "standin/headless/renderer_core.h"

namespace headless::bindings {

namespace {

// The level is a template argument because the class table takes plain function pointers, which
// have no room for a bound value.
template <const char* Level>
script::ValueRef ConsoleWrite(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                              size_t count, const script::ValueRef arguments[], script::ValueRef*) {
  PageContext* context = ContextOf(ctx);
  // A page whose context is no longer valid gets undefined back and its text is dropped.
  if (!context) return script::Undefined(ctx);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Arguments are joined by single spaces with no format directives applied: ("%d", 5) gives "%d
    // 5".
    if (i) text += ' ';
    text += script::ValueToUtf8(ctx, arguments[i]);
  }
  context->core().Console(*context, Level, text);
  return script::Undefined(ctx);
}

constexpr char kLog[] = "log";
constexpr char kInfo[] = "info";
constexpr char kWarn[] = "warn";
constexpr char kError[] = "error";

// debug shares log's level, so the browser process cannot tell the two apart. The null entry ends
// the table.
const script::ClassFunction kConsoleFunctions[] = {
    {"log", ConsoleWrite<kLog>, kWritable},     {"debug", ConsoleWrite<kLog>, kWritable},
    {"info", ConsoleWrite<kInfo>, kWritable},   {"warn", ConsoleWrite<kWarn>, kWritable},
    {"error", ConsoleWrite<kError>, kWritable}, {nullptr, nullptr, 0},
};

}  // namespace

script::ClassRef CreateConsoleClass() {
  return script::MakeClass("Console", kConsoleFunctions, nullptr);
}

}  // namespace headless::bindings
