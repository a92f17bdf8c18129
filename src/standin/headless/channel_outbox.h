// A renderer's output as frames to the browser process.
#pragma once

#include <mutex>

#include "standin/headless/outbox.h"
#include "standin/wire/protocol.h"

namespace headless {

class ChannelOutbox final : public Outbox {
 public:
  explicit ChannelOutbox(wire::Channel& channel) : channel_(channel) {}

  void ProcessMessage(int browser, const CefString& name, CefRefPtr<CefListValue> args) override;
  void Console(int browser, std::int64_t frame, std::string_view level,
               std::string_view text) override;
  void PageError(int browser, std::int64_t frame, const script::PageError& error) override;
  void DebugOutput(std::string_view text) override;
  void Loaded(int browser, std::int64_t frame, std::string_view url, bool main) override;
  void Cancelled(int browser, std::int64_t frame, std::string_view url) override;
  void Error(std::string_view text) override;

  void Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);

 private:
  // Console lines, debugger output and errors leave at once, so that the browser process
  // sees them as the page goes on (or hangs); other frames of a loop turn go out together.
  void SendNow(wire::FrameKind kind, CefRefPtr<CefListValue> args);

  wire::Channel& channel_;
  // One frame list serves every process message, which the channel encodes as it is sent, so
  // that the list and the name's storage are not made anew for each; messages sent from
  // several threads take turns on it.
  std::mutex messageFrameMutex_;
  CefRefPtr<CefListValue> messageFrame_ = CefListValue::Create();
};

}  // namespace headless
