// A renderer in this process with the system's RendererApp, acting as the browser process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "renderer/browser_messages.h"
#include "renderer/renderer_app.h"
#include "renderer_checks.h"
#include "standin/headless/in_process.h"

class RendererFixture : public testing::Test {
 protected:
  static constexpr int kBrowser = 1;

  RendererFixture() : renderer_(new RendererApp()) {}

  // The expression's value as JSON; a failure when it throws.
  std::string Eval(const std::string& code, std::int64_t frame = 0) {
    return test_support::EvalInFrame(renderer_, kBrowser, code, frame).value;
  }

  bool Send(CefRefPtr<CefProcessMessage> message) { return renderer_.Send(kBrowser, message); }

  // The host's settings with the list of `external` functions' names.
  bool SendExternalNames(std::initializer_list<const char16_t*> names) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    for (const char16_t* name : names) list->SetString(list->GetSize(), name);
    CefRefPtr<CefDictionaryValue> settings = CefDictionaryValue::Create();
    settings->SetList(initialize_info_message::kExternalFunctions, list);
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(initialize_info_message::kName);
    message->GetArgumentList()->SetDictionary(initialize_info_message::kSettings, settings);
    return Send(message);
  }

  std::vector<headless::SentMessage> MessagesNamed(const std::string& name) {
    return test_support::TakeMessagesNamed(renderer_, name);
  }

  // The ids of the sub-frames whose documents finished loading since the last call.
  std::vector<std::int64_t> LoadedSubFrames() {
    std::vector<std::int64_t> frames;
    for (const headless::LoadedFrame& frame : renderer_.TakeLoaded()) {
      if (!frame.main) frames.push_back(frame.frame);
    }
    return frames;
  }

  headless::InProcessRenderer renderer_;
};
