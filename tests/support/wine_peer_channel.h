// The browser process's socket as a renderer is given it (descriptor 3), in a Windows test
// program that runs under tests/standin/wire/wine_channel_peer.pl.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "standin/wire/protocol.h"

namespace test_support {

inline std::unique_ptr<wire::Channel> WinePeerChannel(std::size_t inputBound = SIZE_MAX) {
  std::string problem;
  std::optional<void*> handle = wire::ChannelHandleFromSwitchValue("3", &problem);
  EXPECT_TRUE(handle) << problem;
  return handle ? std::make_unique<wire::Channel>(*handle, inputBound) : nullptr;
}

}  // namespace test_support
