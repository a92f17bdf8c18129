/*
 * Calls the Windows entry point wWinMain inside the test process and checks what it returns and
 * what it leaves behind. Each run turns a list of switches into the process command line, so the
 * entry sees them as if it had been started with them. The fixture registers a recording backend
 * around each test, which shows whether a renderer was run and with which application and
 * instance. ComSpec and high-DPI support are process-wide state, so those tests clear it first or
 * run the entry in a child process.
 */
#include "startup/process_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "renderer/renderer_app.h"
#include "scriptless_backend.h"
#include "standin/core/backend.h"
#include "startup/module_directory.h"

namespace {

// Differs from the 0 and -1 of the other cases, so getting 7 back shows that the renderer's own
// result came through.
constexpr int kRendererExitCode = 7;

// Stands in for the script engine: the renderer it would run only reports what it was given.
class RecordingBackend : public ScriptlessBackend {
 public:
  int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) override {
    ran_ = true;
    // The cast gives null for a missing application as well as for one of another type, so both
    // leave the flag false.
    gotRendererApp_ = dynamic_cast<RendererApp*>(application.get()) != nullptr;
    instance_ = args.instance;
    return kRendererExitCode;
  }

  void Forget() {
    ran_ = false;
    gotRendererApp_ = false;
    instance_ = nullptr;
  }

  bool ran_ = false;
  bool gotRendererApp_ = false;
  void* instance_ = nullptr;
};

class ProcessEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::SetBackend(&backend_); }
  // The backend is a member of the fixture and dies with it, so the engine must not keep the
  // pointer.
  void TearDown() override { engine::SetBackend(nullptr); }

  int RunEntry(const std::vector<std::string>& switches) {
    std::vector<const char*> argv{"tessaly-child"};
    for (const std::string& element : switches) argv.push_back(element.c_str());
    platform::SetCommandLineFromArgv(static_cast<int>(argv.size()), argv.data());
    // Only the address of instance_ matters: it serves as a recognisable instance handle.
    return wWinMain(&instance_, nullptr, GetCommandLineW(), SW_SHOW);
  }

  int instance_ = 0;
  RecordingBackend backend_;
};

TEST_F(ProcessEntryTest, OnlyARendererRunsWithARendererAppAndTheEngineResultIsReturned) {
  const struct {
    std::vector<std::string> switches;
    bool renderer;
    int exitCode;
  } cases[] = {
      {{"--type=renderer", "--lang=en"}, true, kRendererExitCode},
      {{"--type=Renderer"}, false, 0},
      {{"--type=renderer "}, false, 0},
      {{"--type="}, false, 0},
      {{"--type=gpu-process"}, false, 0},
      {{}, false, -1},
  };
  for (const auto& c : cases) {
    // One backend serves all cases; without this, the true left by the first would fail the
    // second.
    backend_.Forget();
    const std::string described = ::testing::PrintToString(c.switches);
    EXPECT_EQ(RunEntry(c.switches), c.exitCode) << described;
    EXPECT_EQ(backend_.ran_, c.renderer) << described;
    EXPECT_EQ(backend_.gotRendererApp_, c.renderer) << described;
    if (c.renderer) {
      EXPECT_EQ(backend_.instance_, &instance_) << "the main arguments carry the instance";
    }
  }
}

TEST_F(ProcessEntryTest, PointsComSpecAtTheDummyShellBesideTheExecutable) {
  // Removes an inherited value or one set by an earlier run, so what is found below comes from
  // this call.
  unsetenv("ComSpec");
  RunEntry({"--type=utility"});
  const char* comSpec = std::getenv("ComSpec");
  ASSERT_NE(comSpec, nullptr);
  EXPECT_EQ(std::string(comSpec), platform::WideToUtf8(GetModuleDirectory()) + "dummy_cmd.exe");
}

// Enabling is for the life of the process, so every case starts a process of its own.
TEST_F(ProcessEntryTest, HighDpiSupportOnlyForTheValueOne) {
  // Had support been on already, the enabled cases would prove nothing.
  ASSERT_FALSE(engine::HighDpiSupportEnabled());
  constexpr int kEnabled = 10;
  constexpr int kDisabled = 11;
  const struct {
    std::vector<std::string> switches;
    bool enabled;
  } cases[] = {
      {{"--type=gpu-process", "--qv-high-dpi-support=1"}, true},
      {{"--qv-high-dpi-support=1", "--type=renderer"}, true},
      {{"--type=utility", "--qv-high-dpi-support=1"}, true},
      {{"--type=gpu-process", "--qv-high-dpi-support=true"}, false},
      {{"--type=gpu-process", "--qv-high-dpi-support=01"}, false},
      {{"--type=gpu-process", "--qv-high-dpi-support= 1"}, false},
      {{"--type=gpu-process", "--qv-high-dpi-support=0"}, false},
      {{"--type=gpu-process", "--qv-high-dpi-support"}, false},
      {{"--type=gpu-process"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          RunEntry(c.switches);
          std::_Exit(engine::HighDpiSupportEnabled() ? kEnabled : kDisabled);
        },
        ::testing::ExitedWithCode(c.enabled ? kEnabled : kDisabled), "")
        << ::testing::PrintToString(c.switches);
  }
}

}  // namespace
