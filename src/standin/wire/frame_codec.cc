#include <cstring>
#include <new>

#include "standin/wire/frame_schema.h"
#include "standin/wire/protocol.h"
#include "standin/wire/value_codec.h"

namespace wire {
namespace {

constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);
// What the decoder's buffer may keep of its capacity between frames: several of the channel's
// reads, enough for the ordinary run of frames never to reallocate it.
constexpr std::size_t kKeptBufferBytes = 1u << 20;

std::optional<Frame> DecodePayload(std::string_view payload, std::string& error) {
  if (payload.empty()) {
    error = "a frame with no kind";
    return std::nullopt;
  }
  // Through an unsigned byte, so that a kind such as 200 is reported as 200 and not as a negative
  // number.
  const auto kindByte = static_cast<std::uint8_t>(payload[0]);
  if (!IsKnownKind(kindByte)) {
    error = "a frame of unknown kind " + std::to_string(kindByte);
    return std::nullopt;
  }
  const auto kind = static_cast<FrameKind>(kindByte);
  std::string problem;
  CefRefPtr<CefListValue> args;
  // The decoder keeps within its budget; should memory run out even so, it is this frame's
  // loss, not the process's.
  try {
    args = ReadList(payload.substr(1), problem);
  } catch (const std::bad_alloc&) {
    problem = "values that did not fit in the memory left";
  }
  // Still null after bad_alloc too, since the assignment never took place.
  if (!args) {
    error = "a frame of kind " + std::to_string(kindByte) + " with " + problem;
    return std::nullopt;
  }
  if (!ArgumentsFitKind(kind, *args, error)) return std::nullopt;
  return Frame{kind, std::move(args)};
}

}  // namespace

bool AppendFrame(const Frame& frame, std::string& out) {
  // `out` may already hold earlier frames, so a failure cuts back to here and not to empty. An
  // empty list of kind 9 adds 9 bytes: length 5, the kind, and a 4-byte count of 0.
  const std::size_t start = out.size();
  out.append(kLengthBytes, '\0');
  out.push_back(static_cast<char>(frame.kind));
  const bool encoded =
      frame.args ? AppendList(*frame.args, out) : AppendList(*CefListValue::Create(), out);
  const std::size_t payload = out.size() - start - kLengthBytes;
  if (!encoded || payload > kMaxFrameBytes) {
    out.resize(start);
    return false;
  }
  const auto length = static_cast<std::uint32_t>(payload);
  std::memcpy(out.data() + start, &length, kLengthBytes);
  return true;
}

std::string EncodeFrame(const Frame& frame) {
  std::string bytes;
  bytes.reserve(128);
  if (!AppendFrame(frame, bytes)) return {};
  return bytes;
}

void FrameDecoder::Feed(std::string_view bytes) noexcept {
  if (broken_) return;
  // Frames already handed out go before more arrive; at most one partial frame is moved.
  if (offset_ > 0) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  try {
    buffer_.append(bytes);
    return;
  } catch (const std::exception&) {
    // std::bad_alloc, or std::length_error past what a string can hold.
  }
  const std::size_t wanted = buffer_.size() + bytes.size();
  Break();
  try {
    brokenWhy_ = "a frame of " + std::to_string(wanted) +
                 " bytes so far, which did not fit in the memory left";
  } catch (const std::bad_alloc&) {
    // Next reports it in a word of its own.
  }
}

// The buffer goes first, so that what reports the break has the memory it held.
void FrameDecoder::Break() noexcept {
  broken_ = true;
  unreported_ = true;
  std::string().swap(buffer_);
  offset_ = 0;
}

void FrameDecoder::ReleaseSpentCapacity() {
  const std::size_t left = buffer_.size() - offset_;
  if (buffer_.capacity() <= kKeptBufferBytes || left > buffer_.capacity() / 4) return;
  try {
    std::string(buffer_, offset_).swap(buffer_);
    offset_ = 0;
  } catch (const std::bad_alloc&) {
    // Keeping the larger buffer is the only cost.
  }
}

std::optional<Frame> FrameDecoder::Next(std::string* error) {
  if (error) error->clear();
  if (unreported_) {
    unreported_ = false;
    if (error)
      *error = brokenWhy_.empty() ? "bytes that did not fit in the memory left" : brokenWhy_;
    std::string().swap(brokenWhy_);
    return std::nullopt;
  }
  std::string problem;
  while (!broken_) {
    const std::size_t available = buffer_.size() - offset_;
    if (available < kLengthBytes) return Unfinished(error);
    std::uint32_t length;
    std::memcpy(&length, buffer_.data() + offset_, kLengthBytes);
    if (length > kMaxFrameBytes) {
      Break();
      brokenWhy_ = "a frame length of " + std::to_string(length) + " bytes, past the limit of " +
                   std::to_string(kMaxFrameBytes);
      return Next(error);
    }
    if (available - kLengthBytes < length) return Unfinished(error);
    const std::string_view payload(buffer_.data() + offset_ + kLengthBytes, length);
    offset_ += kLengthBytes + length;
    std::optional<Frame> frame = DecodePayload(payload, problem);
    if (offset_ == buffer_.size()) {
      buffer_.clear();
      offset_ = 0;
    }
    ReleaseSpentCapacity();
    if (frame) return frame;
    if (error) {
      *error = std::move(problem);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Frame> FrameDecoder::Unfinished(std::string* error) {
  const std::size_t available = buffer_.size() - offset_;
  if (!ended_ || available == 0) return std::nullopt;
  if (error) {
    std::string expected;
    if (available >= kLengthBytes) {
      std::uint32_t length;
      std::memcpy(&length, buffer_.data() + offset_, kLengthBytes);
      expected = " of " + std::to_string(kLengthBytes + length);
    }
    *error = "a frame cut short by the end of the stream (" + std::to_string(available) + expected +
             " bytes)";
  }
  std::string().swap(buffer_);
  offset_ = 0;
  return std::nullopt;
}

}  // namespace wire
