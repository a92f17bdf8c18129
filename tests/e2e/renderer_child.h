// The real tessaly-child as a renderer, driven frame by frame the way the browser process
// drives it, and a copy of it staged in a directory of its own with a config.ini beside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/host/child_process.h"
#include "engine/cef_process_message.h"

namespace renderer_e2e {

// What the renderer sent to the browser process.
struct RendererMessage {
  int browser;
  std::string name;
  CefRefPtr<CefListValue> args;
};

class RendererChild {
 public:
  explicit RendererChild(const std::string& childPath = TESSALY_CHILD_PATH) {
    std::string error;
    child_ = host::ChildProcess::Spawn({childPath, {}}, &error);
    if (!child_) {
      ADD_FAILURE() << "cannot start " << childPath << ": " << error;
      return;
    }
    ready_ = WaitFor(wire::FrameKind::kReady).has_value();
    EXPECT_TRUE(ready_) << "the renderer never said it was ready";
  }

  bool ready() const { return child_ && ready_; }

  void Resource(const std::string& url, const std::string& html) {
    Send(wire::FrameKind::kResource, {url, html});
  }

  // Loads a main-frame document and waits until everything it started has run.
  void Load(int browser, const std::string& url, const std::string& html) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, browser);
    args->SetString(1, url);
    args->SetString(2, html);
    child_->Send(wire::FrameKind::kLoad, args);
    Settle(wire::FrameKind::kIdle);
  }

  void Message(int browser, CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, browser);
    args->SetString(1, message->GetName());
    args->SetList(2, message->GetArgumentList());
    child_->Send(wire::FrameKind::kMessage, args);
    Settle(wire::FrameKind::kIdle);
  }

  void Eval(int browser, const std::string& code) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, ++request_);
    args->SetInt(1, browser);
    args->SetString(2, "main");
    args->SetString(3, code);
    child_->Send(wire::FrameKind::kEval, args);
    Settle(wire::FrameKind::kIdle);
  }

  void CollectGarbage() { Settle(wire::FrameKind::kCollectGarbage); }

  // Everything received since the last call, by kind.
  std::vector<RendererMessage> TakeMessages() { return std::exchange(messages_, {}); }
  std::vector<std::string> TakeCancelled() { return std::exchange(cancelled_, {}); }
  std::vector<std::string> TakeErrors() { return std::exchange(errors_, {}); }

 private:
  void Send(wire::FrameKind kind, const std::vector<std::string>& strings) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    for (const std::string& text : strings) args->SetString(args->GetSize(), text);
    child_->Send(kind, args);
  }

  // Asks for an idle report (or a collection first) and keeps what arrives until it comes.
  void Settle(wire::FrameKind kind) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    const int request = ++request_;
    args->SetInt(0, request);
    child_->Send(kind, args);
    while (std::optional<wire::Frame> frame = WaitFor(wire::FrameKind::kIdleDone)) {
      if (frame->args->GetInt(0) == request) return;
    }
    ADD_FAILURE() << "the renderer did not become idle";
  }

  // The next frame of that kind; frames of other kinds that arrive meanwhile are kept.
  std::optional<wire::Frame> WaitFor(wire::FrameKind kind) {
    for (int waited = 0; waited < 100; ++waited) {
      std::optional<wire::Frame> frame = child_->Receive(100);
      if (!frame) {
        if (child_->ChannelClosed()) return std::nullopt;
        continue;
      }
      if (frame->kind == kind) return frame;
      Keep(*frame);
    }
    return std::nullopt;
  }

  void Keep(const wire::Frame& frame) {
    switch (frame.kind) {
      case wire::FrameKind::kRendererMessage:
        messages_.push_back({frame.args->GetInt(0), frame.args->GetString(1).ToString(),
                             frame.args->GetList(2)});
        break;
      case wire::FrameKind::kCancelled:
        cancelled_.push_back(frame.args->GetString(2).ToString());
        break;
      case wire::FrameKind::kError:
        errors_.push_back(frame.args->GetString(0).ToString());
        break;
      default:
        break;
    }
  }

  std::unique_ptr<host::ChildProcess> child_;
  bool ready_ = false;
  int request_ = 0;
  std::vector<RendererMessage> messages_;
  std::vector<std::string> cancelled_;
  std::vector<std::string> errors_;
};

// A copy of tessaly-child in a fresh directory with the given config.ini beside it. The copy
// finds its libraries by their absolute paths, and reads its configuration and writes its log
// beside itself.
class StagedChild {
 public:
  explicit StagedChild(const std::string& configIni) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaly-e2e.XXXXXX").string();
    directory_ = mkdtemp(pattern.data());
    std::filesystem::copy_file(TESSALY_CHILD_PATH, path());
    std::ofstream(directory_ / "config.ini") << configIni;
  }
  ~StagedChild() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string path() const { return (directory_ / "tessaly-child").string(); }
  std::filesystem::path logFile() const { return directory_ / "log" / "tessaly" / "tessaly.log"; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

}  // namespace renderer_e2e
