/*
 * Stores each kind of output in its own list, under one mutex because calls may come from several
 * threads. Text passed as a view is copied into a string, so the record does not depend on the
 * caller's buffer.
 */
#include "standin/headless/recording_outbox.h"

namespace headless {

void RecordingOutbox::ProcessMessage(int browser, const CefString& name,
                                     CefRefPtr<CefListValue> args) {
  // A copy, as the channel would deliver it: later changes by the sender do not show.
  CefRefPtr<CefListValue> copy = args ? args->Copy() : CefListValue::Create();
  // Locked only after the arguments are copied, so other threads wait just for the append. Null
  // arguments were recorded as an empty list.
  std::lock_guard lock(mutex_);
  messages_.push_back({browser, name.ToString(), std::move(copy)});
}

void RecordingOutbox::Console(int browser, std::int64_t frame, std::string_view level,
                              std::string_view text) {
  std::lock_guard lock(mutex_);
  console_.push_back({browser, frame, std::string(level), std::string(text)});
}

void RecordingOutbox::DebugOutput(std::string_view text) {
  std::lock_guard lock(mutex_);
  debugOutput_.emplace_back(text);
}

void RecordingOutbox::Loaded(int browser, std::int64_t frame, std::string_view url, bool main) {
  std::lock_guard lock(mutex_);
  loaded_.push_back({browser, frame, std::string(url), main});
}

void RecordingOutbox::Cancelled(int browser, std::int64_t frame, std::string_view url) {
  std::lock_guard lock(mutex_);
  // Only the URL is kept; the browser and frame are dropped.
  cancelled_.emplace_back(url);
}

void RecordingOutbox::Error(std::string_view text) {
  std::lock_guard lock(mutex_);
  errors_.emplace_back(text);
}

}  // namespace headless
