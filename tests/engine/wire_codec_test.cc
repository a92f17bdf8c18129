/*
 * Tests how frames of typed values are turned into bytes and back. Frames go through EncodeFrame
 * into a FrameDecoder, and hand-built bytes stand in where malformed input is needed. Feed adds
 * bytes to the decoder and Next takes out one frame at a time; an empty result with no error text
 * means that more bytes are needed. A bad payload costs only its own frame, while a bad length
 * ends the whole stream. The decoder carries state from call to call, so each case starts with a
 * new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/wire/protocol.h"
#include "value_equality.h"
#include "wire_bytes.h"

namespace {

using wire::Frame;
using wire::FrameDecoder;
using wire::FrameKind;

// Picks the values an encoding is most likely to lose: both int limits, negative zero, infinity,
// NaN, a very small double, and empty strings, binaries and containers.
CefRefPtr<CefListValue> EveryType() {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetNull(0);
  list->SetBool(1, true);
  list->SetBool(2, false);
  list->SetInt(3, std::numeric_limits<int>::min());
  list->SetInt(4, std::numeric_limits<int>::max());
  list->SetDouble(5, -0.0);
  list->SetDouble(6, std::numeric_limits<double>::infinity());
  list->SetDouble(7, std::nan(""));
  list->SetDouble(8, 1e-300);
  list->SetString(9, "");
  static constexpr char kMixed[] = "nul\0inside, \xE2\x82\xAC and \xF0\x9F\x98\x80";
  // The length is passed explicitly because the text holds a NUL, at which a plain C string would
  // end after "nul". The 1 taken off is the literal's own terminator.
  list->SetString(10, std::string_view(kMixed, sizeof kMixed - 1));
  const char bytes[] = {0, '\xFF', 7};
  list->SetBinary(11, CefBinaryValue::Create(bytes, sizeof bytes));
  list->SetBinary(12, CefBinaryValue::Create(nullptr, 0));
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetString("external", "names");
  dictionary->SetDictionary("empty", CefDictionaryValue::Create());
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  // Only index 2 is set, so the list has a gap before its one value.
  inner->SetInt(2, 5);
  dictionary->SetList("inner", inner);
  list->SetDictionary(13, dictionary);
  list->SetList(14, CefListValue::Create());
  return list;
}

// Lists nested to `levels`, the outermost counting as one.
CefRefPtr<CefListValue> Nested(int levels) {
  // Nested(1) is a single empty list, and Nested(3) is [[[]]].
  CefRefPtr<CefListValue> outer = CefListValue::Create();
  CefRefPtr<CefListValue> innermost = outer;
  for (int level = 1; level < levels; ++level) {
    CefRefPtr<CefListValue> next = CefListValue::Create();
    innermost->SetList(0, next);
    // The walk goes on inside the list just handed over, so it relies on SetList keeping that same
    // list and not a copy.
    innermost = next;
  }
  return outer;
}

// Takes out every frame that is complete so far. Running short of bytes leaves the error empty, so
// this may be called between chunks; a malformed frame fails the check.
std::vector<Frame> DecodeAll(FrameDecoder& decoder) {
  std::vector<Frame> frames;
  std::string error;
  while (std::optional<Frame> frame = decoder.Next(&error)) frames.push_back(*frame);
  EXPECT_EQ(error, "");
  return frames;
}

TEST(WireCodecTest, EveryValueTypeRoundTrips) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 3);
  args->SetString(1, "name");
  args->SetList(2, EveryType());
  FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame({FrameKind::kMessage, args}));
  decoder.Feed(wire::EncodeFrame({FrameKind::kQuit, nullptr}));
  const std::vector<Frame> frames = DecodeAll(decoder);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, FrameKind::kMessage);
  EXPECT_TRUE(SameList(*frames[0].args, *args));
  EXPECT_EQ(frames[1].kind, FrameKind::kQuit);
  // A frame encoded with null arguments comes back with an empty list, so a receiver can use args
  // without a null check.
  EXPECT_EQ(frames[1].args->GetSize(), 0u);
}

TEST(WireCodecTest, NestingIsLimitedOnBothSides) {
  CefRefPtr<CefListValue> deepest = CefListValue::Create();
  deepest->SetInt(0, 1);
  // The outer list counts as a level itself: with the limit of 64 named in the error text below, 1
  // + 63 is exactly the deepest allowed.
  deepest->SetList(1, Nested(wire::kMaxNestingDepth - 1));
  FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame({FrameKind::kIdle, deepest}));
  const std::vector<Frame> frames = DecodeAll(decoder);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(SameList(*frames[0].args, *deepest));

  deepest->SetList(1, Nested(wire::kMaxNestingDepth));
  // One level more, 65, and the encoder returns an empty string, not part of a frame.
  EXPECT_EQ(wire::EncodeFrame({FrameKind::kIdle, deepest}), "");
}

TEST(WireCodecTest, MalformedFramesAreSkippedAndTheNextOneDecodes) {
  const std::uint8_t idle = static_cast<std::uint8_t>(FrameKind::kIdle);
  std::string deep = WireBytes().Byte(idle).U32(1).str();
  // The count above opens the outermost list and the loop adds as many lists as the limit allows,
  // which makes one level too many: 1 + 64 = 65.
  for (int level = 1; level < wire::kMaxNestingDepth + 1; ++level) {
    deep += WireBytes().Byte(VTYPE_LIST).U32(1).str();
  }
  deep += WireBytes().Byte(VTYPE_NULL).str();

  struct Case {
    const char* what;
    std::string payload;
    const char* reported;
  };
  // A payload is a kind byte, a 32-bit count and that many tagged values, and each case breaks one
  // rule. In the forged count, 1000000 elements are promised but 5 bytes follow, fewer than one
  // tag byte each. Most faults come after a valid int, so the decoder meets them partway through
  // the list.
  const Case cases[] = {
      {"no kind", "", "with no kind"},
      {"unknown kind", WireBytes().Byte(200).U32(0).str(), "unknown kind 200"},
      {"truncated int", WireBytes().Byte(idle).U32(1).Byte(VTYPE_INT).Byte(1).Byte(2).str(),
       "truncated int"},
      {"truncated count", WireBytes().Byte(idle).Byte(1).str(), "truncated list"},
      {"unknown type tag", WireBytes().Byte(idle).U32(2).Byte(VTYPE_INT).U32(1).Byte(99).str(),
       "unknown type tag 99"},
      {"string longer than the frame",
       WireBytes().Byte(idle).U32(2).Byte(VTYPE_INT).U32(1).Byte(VTYPE_STRING).U32(1000).Raw(
           "abc").str(),
       "string of 1000 bytes"},
      {"forged count", WireBytes().Byte(idle).U32(1000000).Byte(VTYPE_INT).U32(1).str(),
       "list of 1000000 elements"},
      {"bool that is no bool", WireBytes().Byte(idle).U32(2).Byte(VTYPE_INT).U32(1).Byte(
           VTYPE_BOOL).Byte(2).str(),
       "bool of value 2"},
      {"repeated key",
       WireBytes().Byte(idle).U32(2).Byte(VTYPE_INT).U32(1).Byte(VTYPE_DICTIONARY).U32(2)
           .Text("k").Byte(VTYPE_NULL).Text("k").Byte(VTYPE_NULL).str(),
       "repeated dictionary key"},
      {"too deep", deep, "nested deeper than 64"},
      {"trailing bytes", WireBytes().Byte(idle).U32(1).Byte(VTYPE_INT).U32(1).Byte(0).str(),
       "1 bytes after the arguments"},
      {"arguments that do not fit the kind",
       WireBytes().Byte(static_cast<std::uint8_t>(FrameKind::kLoad)).U32(2).Byte(VTYPE_INT)
           .U32(1).Byte(VTYPE_INT).U32(2).str(),
       "kind 3 whose argument 1 is int, not string"},
  };
  CefRefPtr<CefListValue> good = CefListValue::Create();
  // A value that none of the bad payloads holds, so the frame decoded second must be this one.
  good->SetInt(0, 77);
  const std::string goodFrame = wire::EncodeFrame({FrameKind::kIdle, good});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameDecoder decoder;
    // The bad payload gets a correct length in front, which is what lets the decoder step over it
    // to the good frame.
    decoder.Feed(WireBytes().Raw(c.payload).Framed() + goodFrame);
    std::string error;
    EXPECT_FALSE(decoder.Next(&error));
    EXPECT_NE(error.find(c.reported), std::string::npos) << error;
    std::optional<Frame> next = decoder.Next(&error);
    ASSERT_TRUE(next);
    // The same string still held the bad frame's message, so a successful Next has to clear it.
    EXPECT_EQ(error, "");
    EXPECT_EQ(next->args->GetInt(0), 77);
    EXPECT_FALSE(decoder.Broken());
  }
}

TEST(WireCodecTest, LengthPastTheLimitBreaksTheStream) {
  FrameDecoder decoder;
  // Only the length is sent, one past the limit, so it must be refused before any payload arrives.
  decoder.Feed(WireBytes().U32(wire::kMaxFrameBytes + 1).str());
  decoder.Feed(wire::EncodeFrame({FrameKind::kQuit, nullptr}));
  std::string error;
  EXPECT_FALSE(decoder.Next(&error));
  EXPECT_NE(error.find("past the limit"), std::string::npos) << error;
  EXPECT_TRUE(decoder.Broken());
  // The valid quit frame is already in the buffer but stays out of reach: without a usable length
  // nothing tells where the next frame begins.
  EXPECT_FALSE(decoder.Next(&error));
}

TEST(WireCodecTest, BytesMayArriveInAnyChunks) {
  std::string stream;
  std::vector<CefRefPtr<CefListValue>> sent;
  for (int i = 0; i < 5; ++i) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, i);
    // Strings of 0, 300, 600, 900 and 1200 characters give frames of different sizes, so the chunk
    // borders fall in different places in each.
    args->SetString(1, std::string(static_cast<std::size_t>(i) * 300, 'x'));
    args->SetList(2, EveryType());
    sent.push_back(args);
    stream += wire::EncodeFrame({FrameKind::kRendererMessage, args});
  }
  // Chunks of one byte split every length and every number, while the last size delivers all five
  // frames at once.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                            std::size_t{1000}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameDecoder decoder;
    std::vector<Frame> received;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      decoder.Feed(std::string_view(stream).substr(at, chunk));
      // Decoding after every chunk makes the decoder hold on to a partial frame between calls.
      for (Frame& frame : DecodeAll(decoder)) received.push_back(frame);
    }
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(received[i].kind, FrameKind::kRendererMessage);
      EXPECT_TRUE(SameList(*received[i].args, *sent[i]));
    }
  }
}

}  // namespace
