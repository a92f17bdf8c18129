// Exceptions thrown by page script, and the stack traces that come with them.
#pragma once

#include <string>
#include <vector>

#include "engine/cef_v8.h"
#include "standin/script/script_types.h"

namespace script {

class ExceptionImpl final : public CefRefCounted<CefV8Exception> {
 public:
  // `code` and `startLine` give the source line when the exception arose in that code.
  static CefRefPtr<ExceptionImpl> FromJS(ContextRef ctx, ValueRef exception,
                                         const CefString* code = nullptr, int startLine = 1);

  // "Uncaught " and String(thrown value), as a browser's console words it.
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return sourceLine_; }
  CefString GetScriptResourceName() override { return resourceName_; }
  int GetLineNumber() override { return line_; }

 private:
  ExceptionImpl() = default;
  CefString message_;
  CefString sourceLine_;
  CefString resourceName_;
  int line_ = 0;
};

// What a host is told of an exception page script did not catch: the thrown value as text
// ("Error: boom", without "Uncaught ") and, where the engine knows them, the URL, line and
// column it was thrown at and its stack, one "function@url:line:column" per line.
struct PageError {
  std::string message;
  std::string url;
  int line = 0;
  int column = 0;
  std::string stack;
};

PageError PageErrorOf(ContextRef ctx, ValueRef exception);

class StackFrameImpl final : public CefRefCounted<CefV8StackFrame> {
 public:
  StackFrameImpl(CefString script, CefString function, int line)
      : script_(std::move(script)), function_(std::move(function)), line_(line) {}
  CefString GetScriptName() override { return script_; }
  CefString GetFunctionName() override { return function_; }
  int GetLineNumber() override { return line_; }

 private:
  CefString script_;
  CefString function_;
  int line_;
};

class StackTraceImpl final : public CefRefCounted<CefV8StackTrace> {
 public:
  // From the `stack` text of an Error ("function@url:line:column" per line); empty otherwise.
  static CefRefPtr<StackTraceImpl> FromJS(ContextRef ctx, ValueRef exception);

  int GetFrameCount() override { return static_cast<int>(frames_.size()); }
  CefRefPtr<CefV8StackFrame> GetFrame(int index) override;

 private:
  std::vector<CefRefPtr<StackFrameImpl>> frames_;
};

}  // namespace script
