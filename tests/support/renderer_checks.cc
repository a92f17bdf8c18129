/*
 * Wraps the in-process renderer for tests: scripts are run with a check that they did not throw,
 * and the messages taken from it are filtered by name.
 */
#include "renderer_checks.h"

#include <gtest/gtest.h>

namespace test_support {

headless::EvalResult EvalInFrame(headless::InProcessRenderer& renderer, int browser,
                                 const std::string& code, std::int64_t frame) {
  headless::EvalResult result = renderer.Eval(browser, code, frame);
  // EXPECT lets the test go on, so the caller still receives the result of a script that threw.
  EXPECT_TRUE(result.ok) << code << " threw " << result.value;
  return result;
}

std::vector<headless::SentMessage> Named(std::vector<headless::SentMessage> messages,
                                         const std::string& name) {
  std::erase_if(messages,
                [&](const headless::SentMessage& message) { return message.name != name; });
  return messages;
}

std::vector<headless::SentMessage> TakeMessagesNamed(headless::InProcessRenderer& renderer,
                                                     const std::string& name) {
  return Named(renderer.TakeMessages(), name);
}

}  // namespace test_support
