// The channel's frame decoder on arbitrary bytes. The first input byte decides how the rest is
// cut into reads. What the decoder hands out must not depend on that cut nor on the frames
// around it; every frame it accepts must encode again and come back from its own encoding
// unchanged, and a frame that was already in the encoder's form must give back its exact bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "require.h"
#include "standin/core/utf.h"
#include "standin/wire/protocol.h"

namespace {

constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);

// The stream cut at its length prefixes as the format documents them, independently of the
// decoder: the whole frames, and whether a length past the limit ends the stream.
struct StreamFrames {
  std::vector<std::string_view> frames;  // each with its length prefix
  bool broken = false;
};

StreamFrames CutStream(std::string_view stream) {
  StreamFrames cut;
  while (stream.size() >= kLengthBytes) {
    std::uint32_t length;
    std::memcpy(&length, stream.data(), kLengthBytes);
    if (length > wire::kMaxFrameBytes) {
      cut.broken = true;
      break;
    }
    if (stream.size() - kLengthBytes < length) break;
    cut.frames.push_back(stream.substr(0, kLengthBytes + length));
    stream.remove_prefix(kLengthBytes + length);
  }
  return cut;
}

// The bytes of the UTF-8 sequence that `lead` begins; 0 for a byte that begins none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 0;
}

// Whether `utf8` is the shortest UTF-8 of its code points, in which an unpaired surrogate may
// stand in its 3-byte form but no pair may be split into two such forms. Judged here by code
// point ranges rather than by the codec's own reading, so that a reading which changes text
// cannot also pass it as canonical.
bool InWireForm(std::string_view utf8) {
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool afterHighSurrogate = false;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0 || utf8.size() - at < length) return false;
    char32_t codePoint = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF) return false;
    if (afterHighSurrogate && codePoint >= 0xDC00 && codePoint <= 0xDFFF) return false;
    afterHighSurrogate = codePoint >= 0xD800 && codePoint <= 0xDBFF;
    at += length;
  }
  return true;
}

// True when the encoded list is exactly what the encoder writes for the values it holds:
// every string in the wire's form of its text (shortest UTF-8, unpaired surrogates in their
// 3-byte forms), every dictionary's keys in ascending order.
class CanonicalForm {
 public:
  explicit CanonicalForm(std::string_view bytes) : bytes_(bytes) {}

  bool Holds() { return List() && at_ == bytes_.size(); }

 private:
  bool List() {
    std::uint32_t count;
    if (!Number(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!Value()) return false;
    }
    return true;
  }

  bool Value() {
    std::uint8_t tag;
    std::string_view skipped;
    if (!Number(tag)) return false;
    switch (tag) {
      case VTYPE_NULL: return true;
      case VTYPE_BOOL: return Take(1, skipped);
      case VTYPE_INT: return Take(4, skipped);
      case VTYPE_DOUBLE: return Take(8, skipped);
      case VTYPE_STRING: {
        std::u16string text;
        return Text(text);
      }
      case VTYPE_BINARY: {
        std::uint32_t length;
        return Number(length) && Take(length, skipped);
      }
      case VTYPE_DICTIONARY: return Dictionary();
      case VTYPE_LIST: return List();
      default: return false;
    }
  }

  bool Dictionary() {
    std::uint32_t count;
    if (!Number(count)) return false;
    std::u16string previous;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::u16string key;
      if (!Text(key) || (i > 0 && !(previous < key)) || !Value()) return false;
      previous = std::move(key);
    }
    return true;
  }

  bool Text(std::u16string& text) {
    std::uint32_t length;
    std::string_view utf8;
    if (!Number(length) || !Take(length, utf8)) return false;
    if (!InWireForm(utf8)) return false;
    std::size_t splitPairAt;
    FUZZ_REQUIRE(engine::AppendUtf16KeepingSurrogates(utf8, text, splitPairAt));
    return true;
  }

  template <class Unsigned>
  bool Number(Unsigned& value) {
    std::string_view bytes;
    if (!Take(sizeof value, bytes)) return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    return true;
  }

  bool Take(std::size_t count, std::string_view& bytes) {
    if (bytes_.size() - at_ < count) return false;
    bytes = bytes_.substr(at_, count);
    at_ += count;
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::optional<wire::Frame> DecodeAlone(std::string_view frameBytes) {
  wire::FrameDecoder decoder;
  decoder.Feed(frameBytes);
  std::string error;
  std::optional<wire::Frame> frame = decoder.Next(&error);
  FUZZ_REQUIRE(frame.has_value() == error.empty());
  FUZZ_REQUIRE(!decoder.Next(&error) && error.empty());
  return frame;
}

// Every frame the decoder gives while the stream is fed in reads whose sizes come from `seed`,
// each as its encoding; `errors` counts the frames it reported and skipped.
std::vector<std::string> DecodeInReads(std::string_view stream, std::uint32_t seed, int& errors,
                                       bool& broken) {
  wire::FrameDecoder decoder;
  std::vector<std::string> frames;
  std::string error;
  std::uint32_t state = seed * 2654435761u + 1;
  while (true) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::size_t read = std::min<std::size_t>(state % 23, stream.size());
    decoder.Feed(stream.substr(0, read));
    stream.remove_prefix(read);
    while (true) {
      std::optional<wire::Frame> frame = decoder.Next(&error);
      if (frame) {
        frames.push_back(wire::EncodeFrame(*frame));
      } else if (!error.empty()) {
        ++errors;
      } else {
        break;
      }
    }
    if (stream.empty() && read == 0) break;
  }
  broken = decoder.Broken();
  return frames;
}

std::vector<std::string> DecodeAtOnce(std::string_view stream) {
  wire::FrameDecoder decoder;
  decoder.Feed(stream);
  std::vector<std::string> frames;
  while (std::optional<wire::Frame> frame = decoder.Next(nullptr)) {
    frames.push_back(wire::EncodeFrame(*frame));
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  const StreamFrames cut = CutStream(stream);
  std::vector<std::string> expected;
  int rejected = 0;
  for (std::string_view frameBytes : cut.frames) {
    const std::optional<wire::Frame> frame = DecodeAlone(frameBytes);
    if (!frame) {
      ++rejected;
      continue;
    }
    std::string encoded = wire::EncodeFrame(*frame);
    FUZZ_REQUIRE(!encoded.empty());
    const std::optional<wire::Frame> again = DecodeAlone(encoded);
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(wire::EncodeFrame(*again) == encoded);
    if (CanonicalForm(frameBytes.substr(kLengthBytes + 1)).Holds()) {
      FUZZ_REQUIRE(encoded == frameBytes);
    }
    expected.push_back(std::move(encoded));
  }

  int errors = 0;
  bool broken = false;
  FUZZ_REQUIRE(DecodeInReads(stream, data[0], errors, broken) == expected);
  FUZZ_REQUIRE(errors == rejected + (cut.broken ? 1 : 0));
  FUZZ_REQUIRE(broken == cut.broken);
  FUZZ_REQUIRE(DecodeAtOnce(stream) == expected);
  return 0;
}
