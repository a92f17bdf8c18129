// A copy of tessaly-child with its own config.ini: log records and the navigation policy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "renderer_child.h"

namespace {

using renderer_e2e::RendererChild;
using renderer_e2e::StagedRenderer;

// The log file's records end in CR LF.
std::string ReadFile(const std::filesystem::path& path) {
  // A file that can't be opened gives an empty string, so a missing log or record fails in the
  // caller's comparison.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RendererConfiguredChild : public renderer_e2e::EngineTest {};

TEST_P(RendererConfiguredChild, HiddenWindowWritesAnInfoRecord) {
  // Level 1 lets info records through and keeps debug records out; the test checks both sides.
  StagedRenderer staged(engine(), "[Log]\nLevel=1\n");
  {
    // The inner scope destroys the child before the log is read, while `staged`, which knows the
    // log's path, lives on.
    RendererChild child(engine(), staged.path());
    ASSERT_TRUE(child.ready());
    ASSERT_EQ(child.driver().Load(1, "http://e2e.test/", "<p>window</p>"),
              browser_process::LoadOutcome::kLoaded);
    // Sent so that the check for its absence from the log has something to find if debug records
    // were let through.
    CefRefPtr<CefProcessMessage> callJs = CefProcessMessage::Create(u"CallJs");
    callJs->GetArgumentList()->SetString(0, u"nothing");
    child.Message(1, callJs);
    CefRefPtr<CefProcessMessage> hide = CefProcessMessage::Create(u"TopParentWndShowWindowNotify");
    hide->GetArgumentList()->SetBool(0, false);
    child.Message(1, hide);
  }

  // -1, nothing saved yet, as the renderer's SIZE_T writes it: the Windows build is 32-bit.
  const std::string unset = std::to_string(engine() == renderer_e2e::Engine::kWindows
                                               ? std::numeric_limits<std::uint32_t>::max()
                                               : std::numeric_limits<SIZE_T>::max());
  const std::string log = ReadFile(staged.logFile());
  // The number is 4294967295 for the 32-bit Windows build and 18446744073709551615 where SIZE_T
  // has 64 bits. The closing CR LF makes sure that no further digits or fields follow.
  EXPECT_NE(log.find(" INFO - RendererApp::OnProcessMessageReceived, show = false, "
                     "restoredMinimumWorkingSetSize_=" +
                     unset + ", restoredMaximumWorkingSetSize_=" + unset + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("CallJs"), std::string::npos) << "debug records stay out at level 1";
}

// The opener records its argument count and first argument, one line per start.
class OpenerRecord {
 public:
  // Writes a shell script that appends to record_ and names it in the environment. A process gets
  // its environment when it starts, so this object must be made before the child. The path is put
  // in single quotes in the script, so the directory's name must hold none.
  explicit OpenerRecord(const std::filesystem::path& directory)
      : script_(directory / "opener"), record_(directory / "opened") {
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // and no longer open for writing when it is run.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" << record_.string()
                           << "'\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    setenv("TESSALY_SHELL_OPEN", script_.c_str(), 1);
  }
  // Keeps the script's path from reaching children that later tests in this process start. A value
  // set before the constructor ran is not restored.
  ~OpenerRecord() { unsetenv("TESSALY_SHELL_OPEN"); }

  // Waits a little for the opener, which runs on its own.
  std::string Lines() {
    // At most 500 waits of 10 ms, about five seconds, ending as soon as the record exists. If it
    // never appears, the result is empty.
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(record_); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(record_);
  }

 private:
  std::filesystem::path script_;
  std::filesystem::path record_;
};

TEST_P(RendererConfiguredChild, MailLinksGoToTheOpenerFilteredUrlsToTheHost) {
  // Semicolons separate the filter's entries. The second entry is the start of the download URL
  // used below; the mail link matches neither.
  StagedRenderer staged(
      engine(),
      "[Log]\nLevel=1\n[UrlFilter]\nBeforeNavigation=ftp://;https://downloads.e2e.test/\n");
  OpenerRecord opener(staged.directory());
  RendererChild child(engine(), staged.path());
  ASSERT_TRUE(child.ready());
  ASSERT_EQ(child.driver().Load(1, "http://e2e.test/", "<p>links</p>"),
            browser_process::LoadOutcome::kLoaded);
  // Drops what the load itself sent, such as the DOM-ready report, so that later calls return only
  // what the navigations caused.
  child.TakeMessages();

  ASSERT_TRUE(child.driver().Eval(
      1, "main", "location.href = 'mailto:someone@e2e.test?subject=hello%20there'"));
  // The leading 1 is the argument count: the whole link arrived as one argument, with its %20
  // still escaped.
  EXPECT_EQ(opener.Lines(), "1:mailto:someone@e2e.test?subject=hello%20there\n");
  EXPECT_TRUE(child.TakeMessages().empty());

  ASSERT_TRUE(
      child.driver().Eval(1, "main", "location.href = 'https://downloads.e2e.test/setup.zip'"));
  ASSERT_TRUE(child.driver().Idle());
  // Two cancellations, because the mail link's is still held: TakeMessages removes messages only.
  // Waiting for both kinds keeps the checks below from running before the slower one has come.
  ASSERT_TRUE(child.AwaitHeld(1, 2));
  const std::vector<browser_process::Event> messages = child.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].name.ToString(), "OnBeforeNavigation");
  EXPECT_EQ(messages[0].args->GetString(0).ToString(), "https://downloads.e2e.test/setup.zip");
  std::vector<std::string> cancelled;
  for (const browser_process::Event& event : child.TakeCancelled()) cancelled.push_back(event.url);
  EXPECT_EQ(cancelled, (std::vector<std::string>{"mailto:someone@e2e.test?subject=hello%20there",
                                                 "https://downloads.e2e.test/setup.zip"}))
      << "neither loads";

  // Unlike in the test above, the child is still running here, so its records must already be in
  // the file.
  const std::string log = ReadFile(staged.logFile());
  EXPECT_NE(log.find("INFO - RendererApp::OnBeforeNavigation IsAllowOSExcution strURL = "
                     "mailto:someone@e2e.test?subject=hello%20there\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO - RendererApp::OnBeforeNavigation IsCallDownDlg strURL = "
                     "https://downloads.e2e.test/setup.zip\r\n"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(, RendererConfiguredChild,
                         ::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                         renderer_e2e::EngineTestName);

}  // namespace
