// The real tessaly-child as a renderer, driven the way tessaly-host drives it, and a copy of its
// installation staged in a directory of its own with a config.ini beside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "engine/cef_process_message.h"
#include "installation.h"
#include "temporary_log_directory.h"

namespace renderer_e2e {

// Keeps every event of the renderer, in order, and fails the test on error events.
class RendererChild {
 public:
  explicit RendererChild(const std::string& childPath = test_support::SharedInstalledChild()) {
    browser_process::DriverOptions options;
    options.child.childPath = childPath;
    options.timeoutMs = 5000;
    std::string error;
    driver_ = browser_process::RendererDriver::Start(
        options, [this](const browser_process::Event& event) { Keep(event); }, &error);
    EXPECT_TRUE(driver_) << "cannot start " << childPath << ": " << error;
  }

  bool ready() const { return driver_ != nullptr; }
  browser_process::RendererDriver& driver() { return *driver_; }

  void Message(int browser, CefRefPtr<CefProcessMessage> message) {
    EXPECT_TRUE(driver_->SendMessage(browser, message->GetName(), message->GetArgumentList()));
    EXPECT_TRUE(driver_->Idle());
  }

  // The process messages the renderer sent since the last call, in order.
  std::vector<browser_process::Event> TakeMessages() {
    return Take(browser_process::EventKind::kMessage);
  }
  std::vector<browser_process::Event> TakeCancelled() {
    return Take(browser_process::EventKind::kCancelled);
  }

 private:
  void Keep(const browser_process::Event& event) {
    if (event.kind == browser_process::EventKind::kError)
      ADD_FAILURE() << "host error: " << event.text;
    events_.push_back(event);
  }

  std::vector<browser_process::Event> Take(browser_process::EventKind kind) {
    std::vector<browser_process::Event> taken;
    std::erase_if(events_, [&](const browser_process::Event& event) {
      if (event.kind != kind) return false;
      taken.push_back(event);
      return true;
    });
    return taken;
  }

  std::vector<browser_process::Event> events_;
  std::unique_ptr<browser_process::RendererDriver> driver_;
};

// A copy of the installation in a fresh directory with the given config.ini beside it: the child
// finds its libraries beside itself, reads its configuration there and writes its log beneath.
class StagedChild {
 public:
  explicit StagedChild(const std::string& configIni) {
    test_support::CopyInstallation(directory_.path());
    directory_.Write("config.ini", configIni);
  }

  std::string path() const { return directory_.File(test_support::kChildProgramName); }
  std::filesystem::path logFile() const {
    return directory_.path() / "log" / "tessaly" / "tessaly.log";
  }
  const std::filesystem::path& directory() const { return directory_.path(); }

 private:
  test_support::TemporaryLogDirectory directory_;
};

}  // namespace renderer_e2e
