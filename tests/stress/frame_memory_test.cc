// What one frame from the browser process costs the renderer in memory while it is decoded:
// frames of every shape, each as large as the scale allows (the full size is the frame limit),
// decode within kDecodedBytesPerFrameByte times their size or are refused; and a frame whose
// decoding runs out of memory costs that frame only. Measured by the counting heap, which sees
// every allocation of this program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "counting_heap.h"
#include "measurements.h"
#include "standin/wire/protocol.h"
#include "stress_scale.h"

namespace {

using wire::FrameKind;

void Byte(std::string& out, std::uint8_t value) { out.push_back(static_cast<char>(value)); }

void U32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) Byte(out, static_cast<std::uint8_t>(value >> shift));
}

// A message frame, [browser, name, args], whose args list is `count` values that `value`
// appends one by one, each `valueBytes` long, as many as fit in `payloadBytes`.
struct Shape {
  const char* name;
  std::size_t valueBytes;  // 0: one value fills the frame, written by `value` with index 0
  std::function<void(std::string&, std::size_t index, std::size_t bytes)> value;
  bool mayBeRefused;
};

std::string MessageFrame(const Shape& shape, std::size_t payloadBytes) {
  std::string header;
  Byte(header, static_cast<std::uint8_t>(FrameKind::kMessage));
  U32(header, 3);
  Byte(header, VTYPE_INT);
  U32(header, 1);
  Byte(header, VTYPE_STRING);
  U32(header, 1);
  header += 'm';
  Byte(header, VTYPE_LIST);
  const std::size_t room = payloadBytes - header.size() - sizeof(std::uint32_t);
  const std::size_t count = shape.valueBytes ? room / shape.valueBytes : 1;
  U32(header, static_cast<std::uint32_t>(count));
  std::string frame;
  frame.reserve(sizeof(std::uint32_t) + payloadBytes);
  U32(frame, 0);
  frame += header;
  for (std::size_t i = 0; i < count; ++i) shape.value(frame, i, shape.valueBytes ? 0 : room);
  const std::uint32_t length = static_cast<std::uint32_t>(frame.size() - sizeof(std::uint32_t));
  for (int shift = 0; shift < 32; shift += 8) {
    frame[shift / 8] = static_cast<char>(static_cast<std::uint8_t>(length >> shift));
  }
  return frame;
}

void Tagged(std::string& out, CefValueType type, std::size_t bytes) {
  Byte(out, static_cast<std::uint8_t>(type));
  out.append(bytes, '\1');
}

void Sized(std::string& out, CefValueType type, std::size_t length) {
  Byte(out, static_cast<std::uint8_t>(type));
  U32(out, static_cast<std::uint32_t>(length));
  out.append(length, 'x');
}

// Five letters of 64 name 2^30 keys, more than a frame holds.
std::string Key(std::size_t index) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  std::string key;
  for (int i = 0; i < 5; ++i, index /= 64) key += kLetters[index % 64];
  return key;
}

const Shape kShapes[] = {
    {"nulls", 1, [](std::string& out, std::size_t, std::size_t) { Tagged(out, VTYPE_NULL, 0); },
     true},
    {"bools", 2, [](std::string& out, std::size_t, std::size_t) { Tagged(out, VTYPE_BOOL, 1); },
     true},
    {"ints", 5, [](std::string& out, std::size_t, std::size_t) { Tagged(out, VTYPE_INT, 4); },
     true},
    {"doubles", 9, [](std::string& out, std::size_t, std::size_t) { Tagged(out, VTYPE_DOUBLE, 8); },
     true},
    {"empty_strings", 5,
     [](std::string& out, std::size_t, std::size_t) { Sized(out, VTYPE_STRING, 0); }, true},
    {"strings_of_8", 13,
     [](std::string& out, std::size_t, std::size_t) { Sized(out, VTYPE_STRING, 8); }, true},
    {"strings_of_64", 69,
     [](std::string& out, std::size_t, std::size_t) { Sized(out, VTYPE_STRING, 64); }, true},
    {"empty_binaries", 5,
     [](std::string& out, std::size_t, std::size_t) { Sized(out, VTYPE_BINARY, 0); }, true},
    {"empty_lists", 5,
     [](std::string& out, std::size_t, std::size_t) {
       Byte(out, VTYPE_LIST);
       U32(out, 0);
     },
     true},
    {"empty_dictionaries", 5,
     [](std::string& out, std::size_t, std::size_t) {
       Byte(out, VTYPE_DICTIONARY);
       U32(out, 0);
     },
     true},
    {"dictionary_of_nulls", 0,
     [](std::string& out, std::size_t, std::size_t room) {
       const std::size_t count = (room - 5) / 10;
       Byte(out, VTYPE_DICTIONARY);
       U32(out, static_cast<std::uint32_t>(count));
       for (std::size_t i = 0; i < count; ++i) {
         U32(out, 5);
         out += Key(i);
         Byte(out, VTYPE_NULL);
       }
     },
     true},
    {"one_string", 0,
     [](std::string& out, std::size_t, std::size_t room) { Sized(out, VTYPE_STRING, room - 5); },
     false},
    {"one_binary", 0,
     [](std::string& out, std::size_t, std::size_t room) { Sized(out, VTYPE_BINARY, room - 5); },
     false},
};

class FrameMemory : public testing::TestWithParam<Shape> {};

TEST_P(FrameMemory, DecodesWithinItsBudgetOrIsRefused) {
  const Shape& shape = GetParam();
  const std::size_t payloadBytes =
      static_cast<std::size_t>(stress::Sized(16 << 20, wire::kMaxFrameBytes));
  wire::FrameDecoder decoder;
  {
    const std::string frame = MessageFrame(shape, payloadBytes);
    decoder.Feed(frame);
  }
  const std::size_t before = stress::HeapInUse();
  stress::ResetHeapPeak();
  std::string error;
  std::optional<wire::Frame> decoded = decoder.Next(&error);
  const std::size_t took = stress::HeapPeak() - before;
  decoded.reset();

  const std::string key = std::string(shape.name) + (error.empty() ? "_decoded" : "_refused");
  stress::Measure(key + "_peak_kib", static_cast<std::int64_t>(took >> 10));
  stress::Measure(key + "_percent_of_frame", static_cast<std::int64_t>(took * 100 / payloadBytes));
  if (!error.empty()) {
    EXPECT_TRUE(shape.mayBeRefused) << error;
    EXPECT_NE(error.find("bytes of memory once decoded"), std::string::npos) << error;
  }
  EXPECT_LE(took, wire::kDecodedBytesPerFrameByte * payloadBytes + wire::kDecodedAllowanceBytes)
      << "a frame of " << payloadBytes << " bytes took " << took << " bytes to decode";
}

INSTANTIATE_TEST_SUITE_P(Shapes, FrameMemory, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

// The decoder keeps within its budget, but the memory left may be less: the frame is reported
// and skipped, and the next one decodes.
TEST(FrameMemoryRunsOut, FrameIsReportedAndTheNextOneDecodes) {
  CefRefPtr<CefListValue> big = CefListValue::Create();
  big->SetInt(0, 1);
  big->SetString(1, std::string(4 << 20, 'x'));
  CefRefPtr<CefListValue> small = CefListValue::Create();
  small->SetInt(0, 2);
  wire::FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame({FrameKind::kIdle, big}) +
               wire::EncodeFrame({FrameKind::kIdle, small}));
  std::string error;
  stress::LimitHeap(stress::HeapInUse() + (1 << 20));
  std::optional<wire::Frame> refused;
  EXPECT_NO_THROW(refused = decoder.Next(&error));
  stress::LimitHeap(0);
  EXPECT_FALSE(refused);
  EXPECT_NE(error.find("did not fit in the memory left"), std::string::npos) << error;
  std::optional<wire::Frame> next = decoder.Next(&error);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->args->GetInt(0), 2);
}

// Growing the decoder's buffer for a frame that is still arriving may find the memory gone too:
// the stream is lost (its framing with the bytes), reported once, and nothing else.
TEST(FrameMemoryRunsOut, WhileAFrameArrivesTheStreamBreaksAndSaysSo) {
  wire::FrameDecoder decoder;
  const std::string chunk(4 << 20, 'x');
  std::string length;
  U32(length, 16 << 20);
  decoder.Feed(length);
  stress::LimitHeap(stress::HeapInUse() + (1 << 20));
  EXPECT_NO_THROW(decoder.Feed(chunk));
  stress::LimitHeap(0);
  std::string error;
  EXPECT_FALSE(decoder.Next(&error));
  EXPECT_TRUE(decoder.Broken());
  EXPECT_NE(error.find("did not fit in the memory left"), std::string::npos) << error;
  EXPECT_EQ(decoder.Buffered(), 0u) << "what was taken in is let go";
  decoder.Feed(wire::EncodeFrame({FrameKind::kQuit, nullptr}));
  EXPECT_FALSE(decoder.Next(&error));
  EXPECT_EQ(error, "") << "reported once";
}

// A connection that once carried a large frame holds no more memory afterwards than one that
// never did.
TEST(FrameMemoryAfterwards, TheBufferOfALargeFrameIsLetGo) {
  const std::size_t before = stress::HeapInUse();
  wire::FrameDecoder decoder;
  {
    CefRefPtr<CefListValue> big = CefListValue::Create();
    big->SetInt(0, 1);
    big->SetString(1, std::string(16 << 20, 'x'));
    const std::string bytes =
        wire::EncodeFrame({FrameKind::kIdle, big}) + wire::EncodeFrame({FrameKind::kQuit, nullptr});
    big = nullptr;
    // In the channel's reads, so the buffer grows as it does there.
    for (std::size_t at = 0; at < bytes.size(); at += 64 << 10) {
      decoder.Feed(std::string_view(bytes).substr(at, 64 << 10));
    }
    std::string error;
    ASSERT_TRUE(decoder.Next(&error)) << error;
    ASSERT_TRUE(decoder.Next(&error)) << error;
  }
  EXPECT_LT(stress::HeapInUse() - before, std::size_t{2} << 20)
      << "the decoder still holds " << (stress::HeapInUse() - before) << " bytes";
}

}  // namespace
