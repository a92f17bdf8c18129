// Round trips over the channel to echo peers, each started with the socket's other end as its
// descriptor 3: frames of 64 bytes one at a time (latency) and of 1 MiB (throughput). Peers are
// taken in turn within every repetition, so that all of them see the same machine; a program
// whose name ends in .exe runs under Wine (the `WINE` variable names another wine). The time to
// start a peer is not counted: each run begins once the peer has said it is ready.
//   channel_round_trip_bench [--repetitions N] NAME=PROGRAM...
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "figures.h"
#include "standin/wire/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallTrips = 2000;
constexpr int kWarmUpTrips = 200;
constexpr int kLargeTrips = 20;
constexpr std::size_t kSmallPadding = 40;  // with the kind, request and lengths: 64 bytes
constexpr std::size_t kLargePadding = 1 << 20;

struct Peer {
  std::string name;
  std::string program;
};

wire::Frame Echoed(int request, std::size_t padding) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  args->SetString(1, std::string(padding, 'p'));
  return {wire::FrameKind::kIdle, args};
}

struct Run {
  double smallMicroseconds = 0;  // per round trip
  double largeMilliseconds = 0;
};

// Microseconds per round trip of `trips` frames, or a negative number when the peer failed.
double TimeTrips(wire::Channel& channel, int trips, std::size_t padding) {
  const wire::Frame frame = Echoed(1, padding);
  const auto start = Clock::now();
  for (int trip = 0; trip < trips; ++trip) {
    if (!channel.Send(frame) || !channel.Receive(30000)) return -1;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / trips;
}

bool RunPeer(const Peer& peer, Run* run) {
  int fds[2];
  if (!wire::MakeSocketPair(fds)) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // dup2 leaves the copy open across exec, as the peer needs it.
    if (dup2(fds[1], 3) < 0) _exit(127);
    const std::string fdSwitch = std::string("--") + wire::kChannelSwitch + "=3";
    const bool underWine =
        peer.program.size() > 4 && peer.program.compare(peer.program.size() - 4, 4, ".exe") == 0;
    const char* wine = std::getenv("WINE") ? std::getenv("WINE") : "wine";
    if (underWine) {
      execlp(wine, wine, peer.program.c_str(), fdSwitch.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(peer.program.c_str(), peer.program.c_str(), fdSwitch.c_str(),
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(fds[1]);
  bool ok = false;
  {
    wire::Channel channel(fds[0]);
    std::optional<wire::Frame> ready = channel.Receive(60000);
    if (ready && ready->kind == wire::FrameKind::kReady &&
        TimeTrips(channel, kWarmUpTrips, kSmallPadding) >= 0) {
      run->smallMicroseconds = TimeTrips(channel, kSmallTrips, kSmallPadding);
      run->largeMilliseconds = TimeTrips(channel, kLargeTrips, kLargePadding) / 1000;
      ok = run->smallMicroseconds >= 0 && run->largeMilliseconds >= 0;
    }
    channel.Send({wire::FrameKind::kQuit, nullptr});
  }
  int status = 0;
  waitpid(child, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 9;
  std::vector<Peer> peers;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--repetitions" && i + 1 < argc) {
      repetitions = std::atoi(argv[++i]);
    } else if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
      peers.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
    } else {
      std::fprintf(stderr, "usage: channel_round_trip_bench [--repetitions N] NAME=PROGRAM...\n");
      return 2;
    }
  }
  if (peers.empty() || repetitions < 1) {
    std::fprintf(stderr, "usage: channel_round_trip_bench [--repetitions N] NAME=PROGRAM...\n");
    return 2;
  }

  std::map<std::string, std::vector<double>> small;
  std::map<std::string, std::vector<double>> large;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    for (const Peer& peer : peers) {
      Run run;
      if (!RunPeer(peer, &run)) {
        std::fprintf(stderr, "channel_round_trip_bench: the peer %s (%s) failed\n",
                     peer.name.c_str(), peer.program.c_str());
        return 1;
      }
      small[peer.name].push_back(run.smallMicroseconds);
      large[peer.name].push_back(run.largeMilliseconds);
    }
  }

  std::printf("median of %d runs; ratio against %s\n", repetitions, peers.front().name.c_str());
  std::printf("%-24s %22s %6s %22s %6s\n", "peer", "round trip, 64 B", "ratio", "round trip, 1 MiB",
              "ratio");
  const double smallBase = bench::Median(small[peers.front().name]);
  const double largeBase = bench::Median(large[peers.front().name]);
  for (const Peer& peer : peers) {
    const double s = bench::Median(small[peer.name]);
    const double l = bench::Median(large[peer.name]);
    std::printf("%-24s %19.1f us %6.2f %19.2f ms %6.2f\n", peer.name.c_str(), s, s / smallBase, l,
                l / largeBase);
  }
  return 0;
}
