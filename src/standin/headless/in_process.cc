/*
 * Drives a RendererCore directly and keeps what it sends out in a RecordingOutbox that the core
 * owns. Load, Eval, CloseBrowser and CollectGarbage act on the core and then drain its task queue
 * before returning, whereas Send leaves the queue alone. The Take methods reach the recorder
 * through the core.
 */
#include "standin/headless/in_process.h"

#include <thread>

#include "platform/win32.h"
#include "standin/headless/browser_impl.h"
#include "standin/headless/headless_backend.h"
#include "standin/headless/recording_outbox.h"
#include "standin/headless/renderer_core.h"

namespace headless {

namespace {

RecordingOutbox& Recorder(RendererCore& core) {
  // The cast holds because the constructor gives the core a RecordingOutbox and nothing else.
  return static_cast<RecordingOutbox&>(core.outbox());
}

}  // namespace

InProcessRenderer::InProcessRenderer(CefRefPtr<CefApp> app) {
  auto outbox = std::make_unique<RecordingOutbox>();
  // Taken before the outbox moves into the core; the debug sink below uses this pointer, so it
  // must not outlive the core.
  RecordingOutbox* recorder = outbox.get();
  engine::SetBackend(&HeadlessBackend::Instance());
  core_ = std::make_unique<RendererCore>(std::move(app), std::move(outbox));
  platform::SetDebugOutputSink([recorder](std::string_view text) { recorder->DebugOutput(text); });
  core_->Start();
}

InProcessRenderer::~InProcessRenderer() {
  // Shutdown comes first, while the sink still records debug output. The sink is then cleared
  // before the core, and the recorder it points to, is destroyed.
  core_->Shutdown();
  platform::SetDebugOutputSink({});
  core_.reset();
  engine::SetBackend(nullptr);
}

void InProcessRenderer::OpenBrowser(int browser) { core_->OpenBrowser(browser); }

void InProcessRenderer::CloseBrowser(int browser) {
  core_->CloseBrowser(browser);
  core_->RunUntilIdle();
}

bool InProcessRenderer::Load(int browser, const std::string& url, const std::string& html) {
  bool loaded = core_->Load(browser, url, html);
  core_->RunUntilIdle();
  return loaded;
}

void InProcessRenderer::AddResource(const std::string& url, const std::string& html) {
  core_->AddResource(url, html);
}

bool InProcessRenderer::Send(int browser, CefRefPtr<CefProcessMessage> message) {
  core_->OpenBrowser(browser);
  // No flag for an unknown browser is asked for, since the line above has just opened it.
  return core_->DeliverMessage(browser, std::move(message), nullptr);
}

EvalResult InProcessRenderer::Eval(int browser, const std::string& code, std::int64_t frame) {
  // The result is taken before the queued tasks run, so what they change does not show in it.
  std::optional<EvalResult> result = core_->Eval(browser, frame, CefString(code));
  core_->RunUntilIdle();
  if (!result) return {false, "no document in that browser and frame"};
  return *result;
}

void InProcessRenderer::RunUntilIdle() { core_->RunUntilIdle(); }

bool InProcessRenderer::RunUntilTimersDone(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    core_->RunUntilIdle();
    std::optional<TaskQueue::Clock::time_point> due = core_->tasks().NextDue();
    if (!due) return true;
    // Gives up at once when the next timer lies past the deadline: with 200 ms allowed, a timer
    // due in 300 returns false without sleeping, while one due in 150 is waited for and run.
    if (*due > deadline) return false;
    std::this_thread::sleep_until(*due);
  }
}

void InProcessRenderer::CollectGarbage() {
  core_->CollectGarbage();
  core_->RunUntilIdle();
}

CefRefPtr<CefBrowser> InProcessRenderer::GetBrowser(int browser) {
  return core_->FindBrowser(browser);
}

std::vector<SentMessage> InProcessRenderer::TakeMessages() {
  return Recorder(*core_).TakeMessages();
}
std::vector<ConsoleLine> InProcessRenderer::TakeConsole() { return Recorder(*core_).TakeConsole(); }

std::vector<std::string> InProcessRenderer::TakeDebugOutput() {
  return Recorder(*core_).TakeDebugOutput();
}

std::vector<LoadedFrame> InProcessRenderer::TakeLoaded() { return Recorder(*core_).TakeLoaded(); }

std::vector<std::string> InProcessRenderer::TakeCancelled() {
  return Recorder(*core_).TakeCancelled();
}

std::vector<std::string> InProcessRenderer::TakeErrors() { return Recorder(*core_).TakeErrors(); }

}  // namespace headless
