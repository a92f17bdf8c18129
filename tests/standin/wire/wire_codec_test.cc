/*
 * Checks the frame codec in both directions: values are encoded and decoded and must come back
 * equal, and bytes built by hand give the decoder input that an encoder would not write. A decoder
 * takes bytes through Feed and gives up frames through Next, one for each call. When Next returns
 * nothing, the error text tells the two reasons apart: empty means that more bytes are needed,
 * anything else describes a frame that was refused. Each test uses decoders of its own, so no
 * stream state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "standin/wire/protocol.h"
#include "value_equality.h"
#include "wire_bytes.h"

namespace {

using wire::Frame;
using wire::FrameDecoder;
using wire::FrameKind;

// The values sit at the edges of their types: the int extremes, negative zero, infinity, NaN, and
// empty strings, binaries and containers. A codec that goes through text or narrows a number would
// change some of them.
CefRefPtr<CefListValue> EveryType() {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetNull(0);
  list->SetBool(1, true);
  list->SetBool(2, false);
  list->SetInt(3, std::numeric_limits<int>::min());
  list->SetInt(4, std::numeric_limits<int>::max());
  list->SetDouble(5, -0.0);
  list->SetDouble(6, std::numeric_limits<double>::infinity());
  // NaN is unequal to itself under ==, so a round trip can pass only if SameList compares it in
  // another way.
  list->SetDouble(7, std::nan(""));
  list->SetDouble(8, 1e-300);
  list->SetString(9, "");
  static constexpr char kMixed[] = "nul\0inside, \xE2\x82\xAC and \xF0\x9F\x98\x80";
  // The explicit length keeps the nul inside the text and leaves out the literal's terminator;
  // taken as a plain C string, the text would end after "nul".
  list->SetString(10, std::string_view(kMixed, sizeof kMixed - 1));
  const char bytes[] = {0, '\xFF', 7};
  list->SetBinary(11, CefBinaryValue::Create(bytes, sizeof bytes));
  list->SetBinary(12, CefBinaryValue::Create(nullptr, 0));
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetString("external", "names");
  dictionary->SetDictionary("empty", CefDictionaryValue::Create());
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  // Indexes 0 and 1 are not set, so this list also shows how a gap before an element is carried.
  inner->SetInt(2, 5);
  dictionary->SetList("inner", inner);
  list->SetDictionary(13, dictionary);
  list->SetList(14, CefListValue::Create());
  return list;
}

// Lists nested to `levels`, the outermost counting as one.
CefRefPtr<CefListValue> Nested(int levels) {
  CefRefPtr<CefListValue> outer = CefListValue::Create();
  CefRefPtr<CefListValue> innermost = outer;
  for (int level = 1; level < levels; ++level) {
    CefRefPtr<CefListValue> next = CefListValue::Create();
    // The next turn adds to `next` after it has been placed in its parent, so this relies on the
    // pointer still referring to the list inside. Nested(3) makes two turns and gives [[[]]].
    innermost->SetList(0, next);
    innermost = next;
  }
  return outer;
}

std::vector<Frame> DecodeAll(FrameDecoder& decoder) {
  std::vector<Frame> frames;
  std::string error;
  while (std::optional<Frame> frame = decoder.Next(&error)) frames.push_back(*frame);
  // Next returns nothing for a malformed frame too, so the empty text shows that the loop ended
  // for want of bytes and not at a refused frame.
  EXPECT_EQ(error, "");
  return frames;
}

TEST(WireCodecTest, EveryValueTypeRoundTrips) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 3);
  args->SetString(1, "name");
  // The decoder checks arguments against the frame's kind, so the list of all types travels inside
  // the third argument instead of being the argument list itself.
  args->SetList(2, EveryType());
  FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame({FrameKind::kMessage, args}));
  decoder.Feed(wire::EncodeFrame({FrameKind::kQuit, nullptr}));
  const std::vector<Frame> frames = DecodeAll(decoder);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, FrameKind::kMessage);
  EXPECT_TRUE(SameList(*frames[0].args, *args));
  EXPECT_EQ(frames[1].kind, FrameKind::kQuit);
  // The frame was sent with null args and arrives with an empty list, not a null pointer.
  EXPECT_EQ(frames[1].args->GetSize(), 0u);
}

TEST(WireCodecTest, NestingIsLimitedOnBothSides) {
  CefRefPtr<CefListValue> deepest = CefListValue::Create();
  deepest->SetInt(0, 1);
  // The argument list counts as a level itself. With the limit of 64, the list from Nested(63)
  // makes 64 levels in all, the deepest that passes.
  deepest->SetList(1, Nested(wire::kMaxNestingDepth - 1));
  FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame({FrameKind::kIdle, deepest}));
  const std::vector<Frame> frames = DecodeAll(decoder);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(SameList(*frames[0].args, *deepest));

  // One level more, 65 in all, and the encoder returns an empty string instead of a partial frame.
  deepest->SetList(1, Nested(wire::kMaxNestingDepth));
  EXPECT_EQ(wire::EncodeFrame({FrameKind::kIdle, deepest}), "");
}

TEST(WireCodecTest, MalformedFramesAreSkippedAndTheNextOneDecodes) {
  const std::uint8_t idle = static_cast<std::uint8_t>(FrameKind::kIdle);
  // The argument list is level 1 and the loop adds 64 more, so the null sits in level 65, one past
  // the limit. It is built by hand because EncodeFrame refuses such depth.
  std::string deep = WireBytes().Byte(idle).U32(1).str();
  for (int level = 1; level < wire::kMaxNestingDepth + 1; ++level) {
    deep += WireBytes().Byte(VTYPE_LIST).U32(1).str();
  }
  deep += WireBytes().Byte(VTYPE_NULL).str();
  // A byte a null, and each null a whole entry once decoded.
  constexpr std::uint32_t kNulls = 200000;
  // The count is true, 200001 entries for one int and 200000 nulls, so the frame can't be refused
  // for a forged count. Its payload is just 200010 bytes; the refusal has to come from the memory
  // that the entries would take.
  const std::string nulls = WireBytes().Byte(idle).U32(1 + kNulls).Byte(VTYPE_INT).U32(1).str() +
                            std::string(kNulls, static_cast<char>(VTYPE_NULL));
  const std::string emptyLists = [&] {
    std::string bytes = WireBytes().Byte(idle).U32(1 + kNulls).Byte(VTYPE_INT).U32(1).str();
    // An empty list costs five bytes here, a tag and a count of zero, so this payload is 1000010
    // bytes.
    for (std::uint32_t i = 0; i < kNulls; ++i) bytes += WireBytes().Byte(VTYPE_LIST).U32(0).str();
    return bytes;
  }();

  struct Case {
    const char* what;
    std::string payload;
    const char* reported;
  };
  // Byte positions in the reports count from the byte after the kind. In the string case, the
  // count (4), the int (5), the string tag (1) and the length (4) put "a" at 14 and the split pair
  // at 15. In the key case, the dictionary's own count and the key's length bring the key to 18,
  // and its 14 letters put the pair at 32.
  const Case cases[] = {
      {"no kind", "", "with no kind"},
      {"unknown kind", WireBytes().Byte(200).U32(0).str(), "unknown kind 200"},
      {"truncated int", WireBytes().Byte(idle).U32(1).Byte(VTYPE_INT).Byte(1).Byte(2).str(),
       "truncated int"},
      {"truncated count", WireBytes().Byte(idle).Byte(1).str(), "truncated list"},
      {"unknown type tag", WireBytes().Byte(idle).U32(2).Byte(VTYPE_INT).U32(1).Byte(99).str(),
       "unknown type tag 99"},
      {"string longer than the frame",
       WireBytes()
           .Byte(idle)
           .U32(2)
           .Byte(VTYPE_INT)
           .U32(1)
           .Byte(VTYPE_STRING)
           .U32(1000)
           .Raw("abc")
           .str(),
       "string of 1000 bytes"},
      {"forged count", WireBytes().Byte(idle).U32(1000000).Byte(VTYPE_INT).U32(1).str(),
       "list of 1000000 elements"},
      {"bool that is no bool",
       WireBytes().Byte(idle).U32(2).Byte(VTYPE_INT).U32(1).Byte(VTYPE_BOOL).Byte(2).str(),
       "bool of value 2"},
      {"repeated key",
       WireBytes()
           .Byte(idle)
           .U32(2)
           .Byte(VTYPE_INT)
           .U32(1)
           .Byte(VTYPE_DICTIONARY)
           .U32(2)
           .Text("k")
           .Byte(VTYPE_NULL)
           .Text("k")
           .Byte(VTYPE_NULL)
           .str(),
       "repeated dictionary key"},
      {"surrogate pair split into two 3-byte forms",
       WireBytes()
           .Byte(idle)
           .U32(2)
           .Byte(VTYPE_INT)
           .U32(1)
           .Byte(VTYPE_STRING)
           .Text("a\xED\xA0\xBD\xED\xB8\x80")
           .str(),
       "surrogate pair split into two 3-byte forms at byte 15"},
      {"split pair in a key, across the 16-byte blocks that ASCII is copied in",
       WireBytes()
           .Byte(idle)
           .U32(2)
           .Byte(VTYPE_INT)
           .U32(1)
           .Byte(VTYPE_DICTIONARY)
           .U32(1)
           .Text(std::string(14, 'k') + "\xED\xAF\xBF\xED\xB0\x80")
           .Byte(VTYPE_NULL)
           .str(),
       "surrogate pair split into two 3-byte forms at byte 32"},
      {"too deep", deep, "nested deeper than 64"},
      {"many nulls, far larger once decoded", nulls, "bytes of memory once decoded"},
      {"many empty lists, far larger once decoded", emptyLists, "bytes of memory once decoded"},
      {"trailing bytes", WireBytes().Byte(idle).U32(1).Byte(VTYPE_INT).U32(1).Byte(0).str(),
       "1 bytes after the arguments"},
      {"arguments that do not fit the kind",
       WireBytes()
           .Byte(static_cast<std::uint8_t>(FrameKind::kLoad))
           .U32(2)
           .Byte(VTYPE_INT)
           .U32(1)
           .Byte(VTYPE_INT)
           .U32(2)
           .str(),
       "kind 3 whose argument 1 is int, not string"},
  };
  CefRefPtr<CefListValue> good = CefListValue::Create();
  good->SetInt(0, 77);
  const std::string goodFrame = wire::EncodeFrame({FrameKind::kIdle, good});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameDecoder decoder;
    // Both frames go in with one Feed. The length in front of the bad payload is correct, which is
    // what lets the decoder find the start of the good frame; the "no kind" case is a length of 0
    // with nothing after it.
    decoder.Feed(WireBytes().Raw(c.payload).Framed() + goodFrame);
    std::string error;
    EXPECT_FALSE(decoder.Next(&error));
    EXPECT_NE(error.find(c.reported), std::string::npos) << error;
    std::optional<Frame> next = decoder.Next(&error);
    ASSERT_TRUE(next);
    // The string still held the report from the call before, so a Next that succeeds must also
    // clear it.
    EXPECT_EQ(error, "");
    EXPECT_EQ(next->args->GetInt(0), 77);
    EXPECT_FALSE(decoder.Broken());
  }
}

// The frame that carries `text` as its one argument, as the decoder gets it.
std::string TextFrame(const std::string& text) {
  // The payload is the kind, a count of 1, the string tag, the text's length and the text. For
  // "plain" that is 1 + 4 + 1 + 4 + 5 = 15 bytes, and 19 with the frame's length in front.
  return WireBytes()
      .Byte(static_cast<std::uint8_t>(FrameKind::kDebugOutput))
      .U32(1)
      .Byte(VTYPE_STRING)
      .Text(text)
      .Framed();
}

std::optional<std::u16string> DecodedText(const std::string& text) {
  FrameDecoder decoder;
  decoder.Feed(TextFrame(text));
  std::string error;
  std::optional<Frame> frame = decoder.Next(&error);
  EXPECT_EQ(error, "");
  if (!frame) return std::nullopt;
  // Read as UTF-16 because an unpaired surrogate is an ordinary unit there and can be compared
  // exactly. A missing frame gives nullopt, which differs from an empty text.
  return frame->args->GetString(0).ToString16();
}

TEST(WireCodecTest, StringsCrossUnchangedWithUnpairedSurrogatesInTheir3ByteForms) {
  // Sixteen is the size of the blocks that ASCII is copied in. Taking one letter off makes a pair
  // start at byte 15 of its text and end in the next block.
  const std::u16string a16(16, u'a');
  const std::string a8(16, 'a');
  struct Case {
    const char* what;
    std::u16string text;
    std::string bytes;
  };
  // A high surrogate directly before a low one becomes a single 4-byte sequence: D83D DE00 is
  // 10000 + F400 + 200 = 1F600 in hex, sent as F0 9F 98 80. Any other surrogate keeps its own
  // 3-byte form. Since the decoder refuses a pair sent as two such forms, a text has one encoding.
  const Case cases[] = {
      {"ASCII", u"plain", "plain"},
      {"other text as standard UTF-8", u"caf\u00E9 \u20AC \U0001F600",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // The formatter would break the line where a literal is split to end a hex escape.
      // clang-format off
      {"lone high surrogate", u"a\xD800" u"b", "a\xED\xA0\x80" "b"},
      // clang-format on
      {"lone low surrogate", u"\xDFFF", "\xED\xBF\xBF"},
      {"reversed pair", u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"pair split by other text", u"\xD83Dx\xDE00", "\xED\xA0\xBDx\xED\xB8\x80"},
      {"high surrogate before a pair", u"\xDBFF\xD83D\xDE00", "\xED\xAF\xBF\xF0\x9F\x98\x80"},
      {"pair before a low surrogate", u"\xD83D\xDE00\xDC00", "\xF0\x9F\x98\x80\xED\xB0\x80"},
      {"pair across a block of ASCII", a16.substr(1) + u"\xD83D\xDE00" + a16,
       a8.substr(1) + "\xF0\x9F\x98\x80" + a8},
      {"lone surrogates between blocks of ASCII", a16 + u'\xDC00' + a16 + u'\xD800',
       a8 + "\xED\xB0\x80" + a8 + "\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetString(0, c.text);
    // Encoder and decoder are each held to the same bytes written by hand, so a mistake that both
    // share can't cancel out as it could in a round trip.
    EXPECT_EQ(wire::EncodeFrame({FrameKind::kDebugOutput, args}), TextFrame(c.bytes));
    EXPECT_EQ(DecodedText(c.bytes), c.text);
  }
}

TEST(WireCodecTest, KeysThatDifferOnlyInUnpairedSurrogatesAllArrive) {
  // Were unpaired surrogates replaced by U+FFFD, the second, third, fourth and sixth keys would
  // all become the same one, and the decoder refuses a frame with a repeated key.
  const std::u16string keys[] = {u"k",       u"k\xD800",       u"k\xDBFF",
                                 u"k\xDC00", u"k\xDC00\xD800", u"k\uFFFD"};
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  for (int i = 0; i < 6; ++i) dictionary->SetInt(keys[i], i);
  CefRefPtr<CefListValue> messageArgs = CefListValue::Create();
  messageArgs->SetDictionary(0, dictionary);
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 1);
  args->SetString(1, std::u16string(u"name\xDC00"));
  args->SetList(2, messageArgs);

  FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame({FrameKind::kRendererMessage, args}));
  const std::vector<Frame> frames = DecodeAll(decoder);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].args->GetString(1).ToString16(), u"name\xDC00");
  CefRefPtr<CefDictionaryValue> received = frames[0].args->GetList(2)->GetDictionary(0);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->GetSize(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(received->GetInt(keys[i]), i) << i;
}

TEST(WireCodecTest, InvalidUtf8StillArrivesWithReplacementCharacters) {
  const std::string a8(20, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
  };
  // Where the second byte does not fit its lead, the replacements come out one fewer than the
  // bytes: F4 90 80 80 gives three and F0 80 80 gives two. C0 AF gives one for each byte. A
  // complete surrogate form after the damage still decodes to its surrogate.
  const Case cases[] = {
      // The formatter would break the line where a literal is split to end a hex escape.
      // clang-format off
      {"stray continuation byte", "a\x80" "b", u"a\uFFFD" u"b"},
      // clang-format on
      {"byte that no sequence has", "\xFF", u"\uFFFD"},
      {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"sequence cut by the end", "\xE2\x82", u"\uFFFD"},
      {"surrogate form cut by the end", "\xED\xA0", u"\uFFFD"},
      {"surrogate form cut by a letter", "\xED\xA0z", u"\uFFFDz"},
      {"lead whose second byte does not fit, cut by a letter", "\xF0\x80\x80z", u"\uFFFD\uFFFDz"},
      {"lead whose second byte does not fit, cut by a surrogate form", "\xF0\x80\x80\xED\xA0\x80",
       u"\uFFFD\uFFFD\xD800"},
      {"invalid byte between blocks of ASCII", a8 + "\xFF" + a8,
       std::u16string(20, u'a') + u'\uFFFD' + std::u16string(20, u'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // DecodedText also expects an empty error, so damaged text neither drops the frame nor gets
    // reported.
    EXPECT_EQ(DecodedText(c.bytes), c.text);
  }
}

TEST(WireCodecTest, LengthPastTheLimitBreaksTheStream) {
  FrameDecoder decoder;
  // Four bytes of length and no payload: the limit is applied to the length alone, without waiting
  // for the bytes it announces.
  decoder.Feed(WireBytes().U32(wire::kMaxFrameBytes + 1).str());
  decoder.Feed(wire::EncodeFrame({FrameKind::kQuit, nullptr}));
  std::string error;
  EXPECT_FALSE(decoder.Next(&error));
  EXPECT_NE(error.find("past the limit"), std::string::npos) << error;
  EXPECT_TRUE(decoder.Broken());
  // The whole kQuit frame fed above stays undelivered, because without a usable length there is no
  // telling where the next frame starts.
  EXPECT_FALSE(decoder.Next(&error));
}

TEST(WireCodecTest, BytesMayArriveInAnyChunks) {
  std::string stream;
  std::vector<CefRefPtr<CefListValue>> sent;
  for (int i = 0; i < 5; ++i) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, i);
    // Texts of 0, 300, 600, 900 and 1200 bytes make the frames differ in length, so chunk borders
    // fall at different places in each.
    args->SetString(1, std::string(static_cast<std::size_t>(i) * 300, 'x'));
    args->SetList(2, EveryType());
    sent.push_back(args);
    stream += wire::EncodeFrame({FrameKind::kRendererMessage, args});
  }
  // Chunks of 1 and 3 bytes split even the 4-byte length, while the last size delivers the whole
  // stream in one Feed.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                            std::size_t{1000}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameDecoder decoder;
    std::vector<Frame> received;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      decoder.Feed(std::string_view(stream).substr(at, chunk));
      // Draining after each chunk asks for frames that are still incomplete, and DecodeAll then
      // checks that a partial frame is not reported as an error.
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
