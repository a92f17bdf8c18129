// The far end of the channel round-trip benchmark: takes the channel that `--ipc-fd=N` names, says
// it is ready, and sends every frame back until a quit frame. The same source is the Linux peer
// and, built for Windows and run under Wine, the Windows one.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "standin/wire/protocol.h"

namespace {

std::unique_ptr<wire::Channel> ChannelFromSwitch(const char* argument) {
  const std::string prefix = std::string("--") + wire::kChannelSwitch + "=";
  if (!argument || std::strncmp(argument, prefix.c_str(), prefix.size()) != 0) return nullptr;
  const char* value = argument + prefix.size();
#ifdef _WIN32
  std::string problem;
  std::optional<void*> handle = wire::ChannelHandleFromSwitchValue(value, &problem);
  if (!handle) std::fprintf(stderr, "channel_echo: %s\n", problem.c_str());
  return handle ? std::make_unique<wire::Channel>(*handle) : nullptr;
#else
  std::optional<int> fd = wire::ChannelFdFromSwitchValue(value);
  return fd ? std::make_unique<wire::Channel>(*fd) : nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<wire::Channel> channel = ChannelFromSwitch(argc > 1 ? argv[1] : nullptr);
  if (!channel) {
    std::fprintf(stderr, "usage: channel_echo --%s=N (an open socket)\n", wire::kChannelSwitch);
    return 2;
  }
  if (!channel->Send({wire::FrameKind::kReady, nullptr})) return 1;
  while (std::optional<wire::Frame> frame = channel->Receive(-1)) {
    if (frame->kind == wire::FrameKind::kQuit) return 0;
    if (!channel->Send(*frame)) return 1;
  }
  return channel->Closed() ? 0 : 1;
}
