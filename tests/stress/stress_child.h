// The real tessaly-child driven through the host's renderer driver, for floods: it counts the
// renderer's messages instead of keeping every event (a million of them would fill memory),
// keeps only the messages a test names, and fails the test on error events.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser_process/renderer_driver.h"

namespace stress {

class StressChild {
 public:
  // The waits are generous: they bound a hung child, not a slow machine.
  explicit StressChild(std::set<std::string> keptNames = {}, int timeoutMs = 60000);

  bool ready() const { return driver_ != nullptr; }
  browser_process::RendererDriver& driver() { return *driver_; }
  int pid() const { return driver_->pid(); }

  // How many messages of this name the renderer has sent.
  std::uint64_t Count(const std::string& name) const;
  // The kept messages of this name since the last call.
  std::vector<browser_process::Event> Take(const std::string& name);
  // The last message of this name, kept or not; empty before the first.
  std::optional<browser_process::Event> Latest(const std::string& name) const;
  std::uint64_t errors() const { return errors_; }

  // The value of an expression in the main frame as JSON; a failure when it throws.
  std::string Eval(int browser, const std::string& code);
  // The resident size once the renderer has collected its garbage, handed its free heap back
  // (the hide of the host's window does that), gone idle and stopped shrinking; empty when it
  // could not settle.
  std::optional<long> SettledResidentKiB(int browser);
  // A query from the main frame, answered by the host, reaches its onSuccess.
  testing::AssertionResult QueryRoundTrip(int browser);

 private:
  void Keep(const browser_process::Event& event);

  std::set<std::string> keptNames_;
  std::map<std::string, std::uint64_t> counts_;
  std::map<std::string, std::vector<browser_process::Event>> kept_;
  std::map<std::string, browser_process::Event> latest_;
  std::uint64_t errors_ = 0;
  std::unique_ptr<browser_process::RendererDriver> driver_;
};

}  // namespace stress
