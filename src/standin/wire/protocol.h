// The channel between the browser process and a renderer: framed, typed values over a stream
// socket.
//
// A frame is a kind and an argument list. Every argument list is a CefListValue whose entries
// the table below fixes by position; 64-bit frame ids travel as decimal strings. A frame that
// does not decode, or whose arguments do not fit its kind, is reported and dropped by the
// receiver; it never ends the channel or changes how later frames are read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/cef_values.h"

namespace wire {

enum class FrameKind : std::uint8_t {
  // Browser process to renderer.
  kOpenBrowser = 1,     // [browser:int]
  kCloseBrowser = 2,    // [browser:int]
  kLoad = 3,            // [browser:int, url:string, html:string]  main-frame navigation
  kResource = 4,        // [url:string, html:string]  content for sub-frames and page navigations
  kMessage = 5,         // [browser:int, name:string, args:list]  a process message
  kEval = 6,            // [request:int, browser:int, frame:string ("main" or id), code:string]
  kIdle = 7,            // [request:int]  answer with kIdleDone once every queued task has run
  kCollectGarbage = 8,  // [request:int]  full collection, then as kIdle
  kQuit = 9,            // []
  kScreenshot = 10,     // [request:int, browser:int, path:string]  the view as a PNG file

  // Renderer to browser process.
  kReady = 64,            // []  the renderer has started and is waiting for frames
  kRendererMessage = 65,  // [browser:int, name:string, args:list]
  kConsole = 66,          // [browser:int, frame:string, level:string, text:string]
  kDebugOutput = 67,      // [text:string]
  kLoaded = 68,           // [browser:int, frame:string, url:string, main:bool]
  kCancelled = 69,        // [browser:int, frame:string, url:string]
  kEvalResult = 70,       // [request:int, ok:bool, result JSON or exception message:string]
  kIdleDone = 71,         // [request:int]
  kError = 72,            // [text:string]  e.g. a resource that the browser process never served
  // An exception page script did not catch: [browser:int, frame:string, message:string,
  // url:string, line:int, column:int, stack:string]; "", 0 where the engine does not know.
  kPageError = 73,
  kScreenshotDone = 74,  // [request:int, ok:bool, why not:string]
};

struct Frame {
  FrameKind kind;
  CefRefPtr<CefListValue> args;
};

// The arguments of a kPageError frame, as both engines send them and the host reads them.
struct PageErrorReport {
  int browser = 0;
  std::string frame;
  std::string message;
  std::string url;
  int line = 0;
  int column = 0;
  std::string stack;

  CefRefPtr<CefListValue> ToArguments() const;
  // From arguments that fit the kind (see FrameDecoder).
  static PageErrorReport FromArguments(const CefListValue& args);
};

// Frames larger than this are refused by both sides.
inline constexpr std::size_t kMaxFrameBytes = 256u << 20;
// A frame's values, once decoded, may take this many bytes of memory per byte of the frame, plus
// kDecodedAllowanceBytes; a frame whose values would take more is refused as malformed. A
// browser reads its IPC messages in place, so a message costs its size and no more; here values
// are rebuilt, text as UTF-16 (twice its UTF-8) and every entry in a slot of its own, so frames
// of text and binaries fit in 4 while a frame of a great many tiny values (ten to forty times
// their encoded size) is refused before it is built.
inline constexpr std::size_t kDecodedBytesPerFrameByte = 4;
// What every frame may take whatever its size, so that no small frame of many small values (a
// message of some thousands of numbers) is ever refused.
inline constexpr std::size_t kDecodedAllowanceBytes = 1u << 20;
// What a renderer takes in from its browser process while it waits for it to read: past this, the
// renderer stops reading, and a browser process that has not read within kUnreadPeerGrace is
// taken to write without reading at all, and the channel ends. A browser process reads what its
// renderer sends as it writes (as a browser does, so that neither blocks the other), so it never
// has this much in flight; far below a frame's limit, this keeps such a peer from growing the
// renderer by more than a few times it.
inline constexpr std::size_t kRendererInputWhileSendingBytes = 16u << 20;
inline constexpr std::chrono::milliseconds kUnreadPeerGrace{2000};
// How deeply lists and dictionaries may nest, the argument list itself counting as one level.
// Deeper values are refused by both sides, so no input can exhaust the receiver's stack.
inline constexpr int kMaxNestingDepth = 64;

// The frame as bytes: a 4-byte little-endian payload length, the kind, then the encoded list
// (an empty `args` is sent as an empty list). Empty when the frame cannot be sent: its values
// nest deeper than kMaxNestingDepth, or it would be larger than kMaxFrameBytes.
std::string EncodeFrame(const Frame& frame);
// The same bytes appended to `out`; false, with `out` as it was, when the frame cannot be sent.
bool AppendFrame(const Frame& frame, std::string& out);

// Collects bytes as they arrive and hands out whole frames.
class FrameDecoder {
 public:
  // Takes in bytes of the stream. Should memory run out while the buffer grows, the stream
  // breaks (its framing is lost with the bytes) and Next reports it: the connection's loss, not
  // the process's. Nothing is taken in once the stream is broken.
  void Feed(std::string_view bytes) noexcept;
  // The next whole frame, if one has arrived. A malformed frame (one that does not decode, or
  // whose arguments lack an entry of the type the table above gives its kind; entries after
  // those are left to the receiver) is skipped and described in `error`: then the result is
  // empty and Next may be called again. `error` is cleared otherwise; without one, malformed
  // frames are skipped silently.
  std::optional<Frame> Next(std::string* error);
  // True once the stream can no longer be read as frames (a length past kMaxFrameBytes, or
  // bytes that did not fit in the memory left).
  bool Broken() const { return broken_; }
  // The stream has ended: once the whole frames before it are out, Next reports a frame left
  // unfinished as malformed.
  void EndOfStream() { ended_ = true; }
  // The bytes taken in and not yet handed out as frames.
  std::size_t Buffered() const { return buffer_.size() - offset_; }

 private:
  // Empty; at the end of the stream, a partial frame left is dropped and described in `error`.
  std::optional<Frame> Unfinished(std::string* error);
  void Break() noexcept;
  // Once the frames handed out leave most of a large buffer unused, what is left moves to one
  // of its own size, so one large frame does not hold its memory for the connection's life.
  void ReleaseSpentCapacity();

  std::string buffer_;
  std::size_t offset_ = 0;
  bool broken_ = false;
  bool unreported_ = false;  // broken, and Next has not said why yet
  std::string brokenWhy_;
  bool ended_ = false;
};

// A connected stream socket that carries frames. Owns the descriptor (the handle on Windows).
class Channel {
 public:
  // The first frame that a thread sends while it keeps a SendBatch open is written at once (the
  // peer may be waiting for just that one); those after it are held, and go out together: when
  // its outermost batch closes, before the channel waits for input, once they pass kBatchBytes,
  // and at the latest about kMaxHold after the first of them even while that thread stays busy
  // (a page script that never returns), written by a thread of the channel's own. Sends from
  // any other thread, or without a batch, are written at once, after whatever is held, so
  // frames leave in the order they were sent.
  class SendBatch {
   public:
    explicit SendBatch(Channel& channel);
    ~SendBatch();
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

   private:
    Channel& channel_;
    bool holding_;  // false when another thread holds the channel's batch
  };

  // While a send waits for the peer to read, the channel takes in what the peer sends meanwhile
  // (see Send) up to `maxInputWhileSending` bytes not yet handed out; past that it waits up to
  // kUnreadPeerGrace for the peer to read, and then reports the peer, drops what it sent and
  // ends the channel both ways. Once nothing more can be read from the peer (its stream ended,
  // or broke), a send that waits for it is bounded the same way, keeping what arrived before.
#ifdef _WIN32
  // On Windows the channel is a handle that it owns (see ChannelHandleFromSwitchValue), read by
  // a thread of its own. That thread takes in what the peer sends whether or not a send waits,
  // up to `maxInputWhileSending` bytes not yet handed out, and there it pauses until they are;
  // a send that the peer never reads waits for good (a blocked write cannot be cancelled on
  // such a handle), where the socket's channel gives up after kUnreadPeerGrace.
  explicit Channel(void* handle,
                   std::size_t maxInputWhileSending = std::numeric_limits<std::size_t>::max());
  // An event that is signalled whenever input has arrived or the stream has ended: what an event
  // loop waits for beside its others, as it polls fd() on POSIX.
  void* InputEvent() const;
  // An event that is set, for good, once the stream has ended: for a watch on the peer that
  // takes no input. While the bound's worth of input waits unread, the end is not seen.
  void* PeerGoneEvent() const;
#else
  explicit Channel(int fd,
                   std::size_t maxInputWhileSending = std::numeric_limits<std::size_t>::max());
  int fd() const { return fd_; }
#endif
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Writes the whole frame, or holds it (see SendBatch); false when the peer is gone or the
  // frame cannot be encoded. A held frame counts as sent: should its write fail later, the
  // peer is gone and the stream ends. Safe from several threads. While the socket is full, it
  // takes in what the peer sends meanwhile (so two sides that both send a lot cannot block each
  // other for good), up to the bound given at construction; those frames wait in the channel
  // for Receive or NextFrame.
  bool Send(const Frame& frame);
  // As Send, but written at once even inside a batch (with whatever is held before it): for
  // what a host should see while the sender goes on, such as console lines.
  bool SendNow(const Frame& frame);
  // Waits up to `timeoutMs` (-1: forever) for the next frame. Empty on timeout, end of stream
  // (then Closed() is true) or a malformed frame (reported on stderr, then dropped).
  std::optional<Frame> Receive(int timeoutMs);
  // True once the stream has ended, failed, or can no longer be read as frames. Frames that
  // arrived before remain available.
  bool Closed() const { return closed_; }

  // For an event loop that polls several descriptors: when fd() is readable, ReadAvailable takes
  // in what has arrived without waiting (false once Closed()), and NextFrame hands out the whole
  // frames received so far, one per call (malformed ones reported on stderr and skipped), empty
  // when none is left. Since Send may take in frames too, call NextFrame until it is empty
  // before polling again.
  bool ReadAvailable();
  std::optional<Frame> NextFrame();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBatchBytes = 64 * 1024;
  static constexpr Clock::duration kMaxHold = std::chrono::milliseconds(1);

  bool Send(const Frame& frame, bool mayHold);
  void ReadSome();
  void EndOfStream();
  void ReportProblem(const std::string& problem);
  bool WriteAll(std::string_view bytes);
#ifndef _WIN32
  bool WaitForUnreadPeer();
  bool WaitUntilWritable();
#endif
  // With sendMutex_ held.
  bool Holding() const;
  void StartHolding();
  bool WriteHeld();
  void FlushHeld();
  void FlushInTime();
  void StopFlusher();

#ifdef _WIN32
  // What the reading thread has taken in, shared with it: a thread blocked in a read cannot be
  // woken, so it may outlive the channel.
  struct Inbox;
  std::shared_ptr<Inbox> inbox_;
#else
  int fd_;
#endif
  std::size_t maxInputWhileSending_;
  std::atomic<bool> closed_{false};
  std::mutex sendMutex_;  // guards the send side: what is held, who holds it, the flusher
  std::string held_;
  std::atomic<bool> hasHeld_{false};
  std::thread::id holder_;
  int holdDepth_ = 0;
  bool batchSent_ = false;  // the open batch has written its first frame
  Clock::time_point heldSince_;
  std::uint64_t holdsStarted_ = 0;
  bool flusherParked_ = false;
  bool stopping_ = false;
  std::condition_variable flusherWake_;
  std::thread flusher_;
  std::mutex readMutex_;  // guards decoder_ and readBuffer_
  FrameDecoder decoder_;
#ifndef _WIN32
  std::unique_ptr<char[]> readBuffer_;
#endif
};

// The switch that tells a renderer which descriptor is its channel: `--ipc-fd=N`.
inline constexpr const char* kChannelSwitch = "ipc-fd";

#ifdef _WIN32
// The channel's handle for the descriptor that the switch's value names, if the value is a plain
// decimal number and the descriptor is open. The descriptor is the one the browser process's
// socket was inherited as by Wine's process, so this needs Wine: elsewhere it is empty, and
// `problem` says why (as it does for a value that names no descriptor).
std::optional<void*> ChannelHandleFromSwitchValue(std::string_view value, std::string* problem);
#else
// Makes a connected pair of close-on-exec stream sockets: [0] for the browser process,
// [1] for the renderer. False on failure.
bool MakeSocketPair(int fds[2]);

// The descriptor that the switch's value names, if the value is a plain decimal number and the
// descriptor an open socket.
std::optional<int> ChannelFdFromSwitchValue(std::string_view value);
#endif

}  // namespace wire
