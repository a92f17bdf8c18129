// A renderer's output kept for a test that plays the browser process.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "standin/headless/in_process.h"
#include "standin/headless/outbox.h"

namespace headless {

// Each record grows until its Take method empties it, so a test sees what came since its last
// take. After two console lines, TakeConsole returns both, and a second call straight after
// returns none. Other threads may go on recording meanwhile.
class RecordingOutbox final : public Outbox {
 public:
  void ProcessMessage(int browser, const CefString& name, CefRefPtr<CefListValue> args) override;
  void Console(int browser, std::int64_t frame, std::string_view level,
               std::string_view text) override;
  // In-process tests read uncaught errors from their console line, which comes with each.
  void PageError(int, std::int64_t, const script::PageError&) override {}
  void DebugOutput(std::string_view text) override;
  void Loaded(int browser, std::int64_t frame, std::string_view url, bool main) override;
  void Cancelled(int browser, std::int64_t frame, std::string_view url) override;
  void Error(std::string_view text) override;

  std::vector<SentMessage> TakeMessages() { return Take(messages_); }
  std::vector<ConsoleLine> TakeConsole() { return Take(console_); }
  std::vector<std::string> TakeDebugOutput() { return Take(debugOutput_); }
  std::vector<LoadedFrame> TakeLoaded() { return Take(loaded_); }
  std::vector<std::string> TakeCancelled() { return Take(cancelled_); }
  std::vector<std::string> TakeErrors() { return Take(errors_); }

 private:
  template <class T>
  std::vector<T> Take(std::vector<T>& record) {
    // The lock covers the whole swap, and the result is built before it is released, so an entry
    // lands either in this batch or in the next.
    std::lock_guard lock(mutex_);
    return std::exchange(record, {});
  }

  // Guards all the vectors below. The order of entries holds within one vector but is not recorded
  // between two of them.
  std::mutex mutex_;
  std::vector<SentMessage> messages_;
  std::vector<ConsoleLine> console_;
  std::vector<std::string> debugOutput_;
  std::vector<LoadedFrame> loaded_;
  std::vector<std::string> cancelled_;
  std::vector<std::string> errors_;
};

}  // namespace headless
