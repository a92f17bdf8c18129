// A renderer in this process whose render-process handler forwards context and message
// callbacks to a query router, with the helpers the router's script-level tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/cef_app.h"
#include "router/query_router_impl.h"
#include "standin/headless/in_process.h"

// Forwards exactly what the renderer application hands to its router.
class RouterForwardingApp final : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  explicit RouterForwardingApp(CefRefPtr<QueryRouter> router) : router_(std::move(router)) {}

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    router_->HandleContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    router_->HandleContextReleased(browser, frame, context);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override {
    return router_->HandleProcessMessage(browser, sourceProcess, message);
  }

 private:
  CefRefPtr<QueryRouter> router_;
};

// A page with a sub-frame. `query(request, persistent)` starts a query whose callbacks append
// ["success", request, value] and ["failure", request, code, message] to `log` and write the
// same to the console.
extern const char kTestPageUrl[];
extern const char kTestPage[];

class RouterTest : public ::testing::Test {
 protected:
  static constexpr int kBrowser = 1;

  RouterTest();
  // With a router of this configuration whose counters go on after these ids.
  explicit RouterTest(QueryRouterConfig config, std::int32_t lastContextId = 0,
                      std::int32_t lastRequestId = 0);
  ~RouterTest() override;

  void LoadTestPage(int browser = kBrowser);
  // Runs code in a frame (0: the main frame) and gives its result; fails the test if it threw.
  nlohmann::json Eval(const std::string& code, std::int64_t frame = 0, int browser = kBrowser);
  // Runs code and gives what it threw: {"thrown": message} or {"value": result}.
  nlohmann::json Try(const std::string& code, std::int64_t frame = 0);
  // The callbacks the page's `query` recorded since the last call.
  nlohmann::json TakeLog(std::int64_t frame = 0);
  std::int64_t SubFrame(int browser = kBrowser);

  // The messages the renderer sent under one name since the last call.
  std::vector<headless::SentMessage> TakeMessages(const std::string& name);
  // The browser process's answers, delivered and run.
  void AnswerSuccess(int contextId, int requestId, const std::u16string& response,
                     int browser = kBrowser);
  void AnswerFailure(int contextId, int requestId, int code, const std::string& message,
                     int browser = kBrowser);
  static CefRefPtr<CefProcessMessage> SuccessMessage(int contextId, int requestId,
                                                     const std::u16string& response);
  static CefRefPtr<CefProcessMessage> FailureMessage(int contextId, int requestId, int code,
                                                     const std::string& message);

  CefRefPtr<QueryRouterImpl> router_;
  std::unique_ptr<headless::InProcessRenderer> renderer_;
};
