// Where a renderer's output goes: the browser process over the channel, or a recorder in tests.
//
// Calls may come from any thread (debug output, messages sent from other threads).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/cef_string.h"
#include "engine/cef_values.h"
#include "standin/script/script_exception.h"

namespace headless {

class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void ProcessMessage(int browser, const CefString& name, CefRefPtr<CefListValue> args) = 0;
  virtual void Console(int browser, std::int64_t frame, std::string_view level,
                       std::string_view text) = 0;
  // An exception page script did not catch; its console line is sent as well.
  virtual void PageError(int browser, std::int64_t frame, const script::PageError& error) = 0;
  virtual void DebugOutput(std::string_view text) = 0;
  virtual void Loaded(int browser, std::int64_t frame, std::string_view url, bool main) = 0;
  virtual void Cancelled(int browser, std::int64_t frame, std::string_view url) = 0;
  virtual void Error(std::string_view text) = 0;
};

}  // namespace headless
