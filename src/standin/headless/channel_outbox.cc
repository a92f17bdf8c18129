/*
 * Turns each report of the renderer into a frame, whose arguments are a list read by position, and
 * hands it to the channel. Send lets a frame go out with others, SendNow has it leave at once, and
 * the method called decides which of the two is used. Console, load and error reports build a
 * fresh list for each call, while process messages refill one shared list under a mutex. The
 * position of an entry is its only label, so a change of order here needs the same change where
 * the frame is read.
 */
#include "standin/headless/channel_outbox.h"

#include <string>
#include <utility>
#include <variant>

#include "standin/core/value_storage.h"

namespace headless {

namespace {

// A frame id has 64 bits and a list's SetInt takes an int, so ids travel as decimal text:
// 4294967297 goes out as "4294967297" and loses nothing.
CefString FrameText(std::int64_t frame) { return CefString(std::to_string(frame)); }

}  // namespace

void ChannelOutbox::Send(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  // A null list is replaced by an empty one, so the frame still carries a list.
  channel_.Send(wire::Frame{kind, args ? args : CefListValue::Create()});
}

void ChannelOutbox::SendNow(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  channel_.SendNow(wire::Frame{kind, std::move(args)});
}

void ChannelOutbox::ProcessMessage(int browser, const CefString& name,
                                   CefRefPtr<CefListValue> args) {
  // Held until the method returns: another thread that refilled the list before Send had encoded
  // it would mix two messages.
  std::lock_guard lock(messageFrameMutex_);
  engine::ListEntries& entries = engine::ValueAccess::Entries(*messageFrame_);
  entries.resize(3);
  entries[0].value = browser;
  // From the second message on, this entry still holds the last name, and assigning to that string
  // keeps the entry's type; the first time it holds no string yet.
  if (auto* kept = std::get_if<CefString>(&entries[1].value)) {
    *kept = name;
  } else {
    entries[1].value = name;
  }
  entries[2].value = args ? std::move(args) : CefListValue::Create();
  Send(wire::FrameKind::kRendererMessage, messageFrame_);
  // The arguments belong to the message, which must not outlive its sending here.
  entries[2].value = std::monostate{};
}

void ChannelOutbox::Console(int browser, std::int64_t frameId, std::string_view level,
                            std::string_view text) {
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetInt(0, browser);
  frame->SetString(1, FrameText(frameId));
  frame->SetString(2, CefString(level));
  frame->SetString(3, CefString(text));
  SendNow(wire::FrameKind::kConsole, frame);
}

void ChannelOutbox::PageError(int browser, std::int64_t frameId, const script::PageError& error) {
  const wire::PageErrorReport report{browser,       FrameText(frameId).ToString(),
                                     error.message, error.url,
                                     error.line,    error.column,
                                     error.stack};
  SendNow(wire::FrameKind::kPageError, report.ToArguments());
}

void ChannelOutbox::DebugOutput(std::string_view text) {
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetString(0, CefString(text));
  SendNow(wire::FrameKind::kDebugOutput, frame);
}

void ChannelOutbox::Loaded(int browser, std::int64_t frameId, std::string_view url, bool main) {
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetInt(0, browser);
  frame->SetString(1, FrameText(frameId));
  frame->SetString(2, CefString(url));
  frame->SetBool(3, main);
  Send(wire::FrameKind::kLoaded, frame);
}

void ChannelOutbox::Cancelled(int browser, std::int64_t frameId, std::string_view url) {
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetInt(0, browser);
  frame->SetString(1, FrameText(frameId));
  frame->SetString(2, CefString(url));
  Send(wire::FrameKind::kCancelled, frame);
}

void ChannelOutbox::Error(std::string_view text) {
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetString(0, CefString(text));
  SendNow(wire::FrameKind::kError, frame);
}

}  // namespace headless
