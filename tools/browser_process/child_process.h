// The browser-process side of one renderer: starts `tessaly-child --type=renderer` with its end
// of the channel and talks to it in frames.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cef_values.h"
#include "standin/wire/protocol.h"

namespace browser_process {

// The child runs with its standard input on /dev/null, its standard output on the host's
// standard error, and its end of the channel as descriptor 3; it inherits no other descriptor
// of the host's, since every one the host opens is close-on-exec.
struct ChildOptions {
  std::string childPath;               // the executable to start; a bare name is found on PATH
  std::vector<std::string> extraArgs;  // added after --type=renderer and the channel switch
  // NAME=VALUE for the child only, over what the host inherited (a display of its own).
  std::vector<std::string> environment = {};
  // Variables of the host's that the child does not get.
  std::vector<std::string> unsetVariables = {};
  // The program that runs childPath, with its arguments before childPath (wine for a Windows
  // renderer); empty: childPath runs itself. Found on PATH like childPath.
  std::vector<std::string> launcher = {};
  // A command run to its end, in the child's environment and with none of the host's
  // descriptors but standard error, before the child starts: what the launcher starts once for
  // every child, which would otherwise inherit the child's end of the channel (Wine's server
  // and services). Its standard output is discarded.
  std::vector<std::string> prepare = {};
};

class ChildProcess {
 public:
  // Starts the child, after its preparation; empty (with `error` set) when it could not be
  // started.
  static std::unique_ptr<ChildProcess> Spawn(const ChildOptions& options, std::string* error);
  // Runs the preparation alone, for callers that start many children and want it once; false,
  // with `error` set, when it failed.
  static bool Prepare(const ChildOptions& options, std::string* error);
  // Kills the child if it still runs, and reaps it.
  ~ChildProcess();

  int pid() const { return pid_; }
  bool Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // Frames sent while the batch lives go out together (see wire::Channel::SendBatch).
  wire::Channel::SendBatch BatchSends() { return wire::Channel::SendBatch(*channel_); }
  // The next frame from the child; empty on timeout, malformed frame, or when it closed.
  std::optional<wire::Frame> Receive(int timeoutMs);
  bool ChannelClosed() const;
  // For an event loop that polls several descriptors (see wire::Channel): the channel's
  // descriptor, taking in what has arrived without waiting, and the frames received so far.
  int ChannelFd() const;
  bool ReadAvailable();
  std::optional<wire::Frame> NextFrame();
  // Waits up to `timeoutMs` (-1: for good) for the child to end: its exit code, or 128 + signal
  // when a signal ended it. Empty while it still runs.
  std::optional<int> Wait(int timeoutMs);
  bool SignalledExit() const { return signalled_; }
  void Kill(int signal);

 private:
  ChildProcess(int pid, int fd);
  int pid_;
  std::unique_ptr<wire::Channel> channel_;
  std::optional<int> exitCode_;
  bool signalled_ = false;
};

}  // namespace browser_process
