#include "standin/script/script_exception.h"

#include <charconv>
#include <string>
#include <string_view>

#include "standin/script/js_string.h"
#include "standin/script/script_operations.h"
#include "standin/script/text_lines.h"

namespace script {

namespace {

std::u16string SourceLine(const std::u16string& code, int line) {
  std::size_t begin = 0;
  for (int current = 1; current < line; ++current) {
    begin = code.find(u'\n', begin);
    if (begin == std::u16string::npos) return {};
    ++begin;
  }
  std::size_t end = code.find(u'\n', begin);
  return code.substr(begin, end == std::u16string::npos ? std::u16string::npos : end - begin);
}

// from_chars leaves value alone when there are no digits or the number overflows, so both give 0.
int ParseInt(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

CefRefPtr<ExceptionImpl> ExceptionImpl::FromJS(ContextRef ctx, ValueRef exception,
                                               const CefString* code, int startLine) {
  CefRefPtr<ExceptionImpl> result(new ExceptionImpl());
  ErrorLocation location = LocationOf(ctx, exception);
  result->message_ = u"Uncaught " + ValueToU16(ctx, exception);
  result->resourceName_ = location.url;
  result->line_ = location.line;
  if (code && result->line_ >= startLine) {
    result->sourceLine_ = SourceLine(code->ToString16(), result->line_ - startLine + 1);
  }
  return result;
}

PageError PageErrorOf(ContextRef ctx, ValueRef exception) {
  PageError error;
  ErrorLocation location = LocationOf(ctx, exception);
  error.message = ValueToUtf8(ctx, exception);
  error.url = std::move(location.url);
  error.line = location.line;
  error.column = location.column;
  error.stack = std::move(location.stack);
  return error;
}

CefRefPtr<StackTraceImpl> StackTraceImpl::FromJS(ContextRef ctx, ValueRef exception) {
  CefRefPtr<StackTraceImpl> trace(new StackTraceImpl());
  std::string stack = LocationOf(ctx, exception).stack;
  for (std::string_view line : TextLines(stack)) {
    std::size_t at = line.find('@');
    std::string_view function = at == std::string_view::npos ? "" : line.substr(0, at);
    std::string_view location = at == std::string_view::npos ? line : line.substr(at + 1);
    int lineNumber = 0;
    // "url:line:column": the url itself may hold colons, so take the numbers from the end.
    std::size_t lastColon = location.rfind(':');
    if (lastColon != std::string_view::npos && lastColon > 0) {
      std::size_t lineColon = location.rfind(':', lastColon - 1);
      if (lineColon != std::string_view::npos) {
        lineNumber = ParseInt(location.substr(lineColon + 1, lastColon - lineColon - 1));
        location = location.substr(0, lineColon);
      }
    }
    if (function == "global code") function = "";
    trace->frames_.push_back(
        new StackFrameImpl(CefString(location), CefString(function), lineNumber));
  }
  return trace;
}

CefRefPtr<CefV8StackFrame> StackTraceImpl::GetFrame(int index) {
  // Checked while still signed, since the cast would turn a negative index into a huge one.
  if (index < 0 || index >= GetFrameCount()) return nullptr;
  return frames_[static_cast<std::size_t>(index)];
}

}  // namespace script
