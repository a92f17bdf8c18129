// What tests ask of a renderer that runs in this process: the value of some script, and the
// messages it sent under one name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/headless/in_process.h"

namespace test_support {

// Runs code in a frame (0: the main frame); a test failure when it throws.
headless::EvalResult EvalInFrame(headless::InProcessRenderer& renderer, int browser,
                                 const std::string& code, std::int64_t frame = 0);

// The messages among `messages` that have this name, in order.
std::vector<headless::SentMessage> Named(std::vector<headless::SentMessage> messages,
                                         const std::string& name);
// The messages the renderer sent since it was last asked that have this name; the others
// are dropped with them.
std::vector<headless::SentMessage> TakeMessagesNamed(headless::InProcessRenderer& renderer,
                                                     const std::string& name);

}  // namespace test_support
