// The real renderer of an engine, driven the way tessaly-host drives it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "engine/cef_process_message.h"
#include "engine_under_test.h"

namespace renderer_e2e {

// Keeps every event of the renderer, in order, and fails the test on error events.
class RendererChild {
 public:
  // The engine's renderer at `path`, or the installed one (WebKit's staged without a config.ini).
  explicit RendererChild(Engine engine, std::string path = {}) {
    if (path.empty() && engine == Engine::kWebKit) {
      staged_ = std::make_unique<StagedRenderer>(engine);
      path = staged_->path();
    }
    const browser_process::DriverOptions options = DriverOptionsFor(engine, path);
    std::string error;
    driver_ = browser_process::RendererDriver::Start(
        options, [this](const browser_process::Event& event) { Keep(event); }, &error);
    EXPECT_TRUE(driver_) << "cannot start " << options.child.childPath << ": " << error;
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
  // Waits until at least this many messages and cancelled navigations are held: on WebKit a
  // page's message and the UI's veto of its navigation come over two connections, so the one
  // may come after the renderer reported itself idle on the other.
  bool AwaitHeld(std::size_t messages, std::size_t cancelled) {
    return driver_->WaitUntil(
        [&] {
          return Held(browser_process::EventKind::kMessage) >= messages &&
                 Held(browser_process::EventKind::kCancelled) >= cancelled;
        },
        "messages and cancelled navigations");
  }

 private:
  void Keep(const browser_process::Event& event) {
    if (event.kind == browser_process::EventKind::kError)
      ADD_FAILURE() << "host error: " << event.text;
    events_.push_back(event);
  }

  std::size_t Held(browser_process::EventKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(),
                      [&](const browser_process::Event& event) { return event.kind == kind; }));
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

  std::unique_ptr<StagedRenderer> staged_;
  std::vector<browser_process::Event> events_;
  std::unique_ptr<browser_process::RendererDriver> driver_;
};

}  // namespace renderer_e2e
