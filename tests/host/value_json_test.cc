// Values to JSON and back: the table of forms, doubles that must stay doubles, numbers without
// a JSON form, binaries, and input that has no value form.
#include "value_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base64.h"
#include "event_format.h"
#include "value_equality.h"

namespace {

using host_tool::JsonToList;

// The list as tessaly-host prints it.
std::string Json(const CefListValue& list, int* nonFinite = nullptr) {
  // ListToJson needs a counter in any case; its total is passed on when the caller gave a pointer.
  int count = 0;
  const std::string text = host_tool::JsonText(host_tool::ListToJson(list, count));
  if (nonFinite) *nonFinite = count;
  return text;
}

// Json::parse throws on malformed text, so `error` is for text that is valid JSON but is refused
// by JsonToList.
CefRefPtr<CefListValue> FromJson(const std::string& text, std::string* error = nullptr,
                                 int maxDepth = 63) {
  std::string ignored;
  return JsonToList(host_tool::Json::parse(text), maxDepth, error ? error : &ignored);
}

TEST(ValueJson, EveryTypeHasItsForm) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "tab\there \"quoted\" \\ é\x01");
  list->SetBool(1, true);
  list->SetNull(2);
  // The lowest int, written as a subtraction because 2147483648 itself doesn't fit an int.
  list->SetInt(3, -2147483647 - 1);
  list->SetDouble(4, 2.5);
  // The bits 00000000 11111111 00010000 regroup into the sextets 0, 15, 60 and 16, which are
  // "AP8Q" in base64. Three bytes need no padding.
  const std::uint8_t bytes[] = {0, 255, 16};
  list->SetBinary(5, CefBinaryValue::Create(bytes, sizeof bytes));
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  // "b" is set before "a", yet the expected text has "a" first: the output's key order doesn't
  // follow insertion.
  dictionary->SetList("b", CefListValue::Create());
  dictionary->SetInt("a", 1);
  list->SetDictionary(6, dictionary);
  EXPECT_EQ(Json(*list),
            "[\"tab\\there \\\"quoted\\\" \\\\ é\\u0001\",true,null,-2147483648,2.5,"
            "{\"$binary\":\"AP8Q\"},{\"a\":1,\"b\":[]}]");
}

TEST(ValueJson, DoublesReadBackAsDoublesInTheirShortestForm) {
  const struct {
    double value;
    const char* json;
  } cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {123456789012.0, "123456789012.0"},
      {1.5e-7, "1.5e-07"},
      {4294967296.0, "4294967296.0"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetDouble(0, c.value);
    const std::string array = Json(*list);
    // Takes off the list's brackets: "[1.0]" has 5 characters, so 3 are kept from index 1, "1.0".
    const std::string out = array.substr(1, array.size() - 2);
    EXPECT_EQ(out, c.json);
    const nlohmann::json back = nlohmann::json::parse(out);
    // Without its fraction or exponent a whole number such as 1.0 would read back as an integer
    // and change its type.
    EXPECT_TRUE(back.is_number_float()) << out;
    // -0.0 == 0.0 holds, so the sign of zero is checked by the text comparison above and not here.
    EXPECT_EQ(back.get<double>(), c.value) << out;
  }
}

// The count runs through nested lists: NaN at the top and minus infinity in the inner list make 2,
// and each keeps its place as null.
TEST(ValueJson, NumbersWithoutAJsonFormArePrintedAsNullAndCounted) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDouble(0, std::nan(""));
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetDouble(0, -std::numeric_limits<double>::infinity());
  list->SetList(1, inner);
  list->SetDouble(2, 1.0);
  int nonFinite = 0;
  EXPECT_EQ(Json(*list, &nonFinite), "[null,[null],1.0]");
  EXPECT_EQ(nonFinite, 2);
}

TEST(ValueJson, JsonNumbersBecomeIntsWhenTheyFit32BitsAndDoublesOtherwise) {
  CefRefPtr<CefListValue> list = FromJson(
      "[0, -2147483648, 2147483647, 2147483648, -2147483649, 18446744073709551615, "
      "1.0, 1e3, -0.5]");
  ASSERT_TRUE(list);
  // Both ends of the 32-bit range are still ints, and one step beyond either is a double. 1.0 and
  // 1e3 are doubles although their values are whole: the way the number is written counts too.
  const CefValueType types[] = {VTYPE_INT,    VTYPE_INT,    VTYPE_INT,
                                VTYPE_DOUBLE, VTYPE_DOUBLE, VTYPE_DOUBLE,
                                VTYPE_DOUBLE, VTYPE_DOUBLE, VTYPE_DOUBLE};
  for (std::size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(list->GetType(i), types[i]) << i;
  EXPECT_EQ(list->GetInt(1), -2147483647 - 1);
  EXPECT_EQ(list->GetDouble(3), 2147483648.0);
  // This integer is one below 2 to the 64th and has no exact double; it rounds up to that power,
  // hence 1.8446744073709552e+19 in the text below.
  EXPECT_EQ(list->GetDouble(5), 18446744073709551615.0);
  EXPECT_EQ(Json(*list),
            "[0,-2147483648,2147483647,2147483648.0,-2147483649.0,1.8446744073709552e+19,1.0,"
            "1000.0,-0.5]");
}

TEST(ValueJson, StructuresAndBinariesRoundTrip) {
  // Written without spaces and with sorted keys, so that the printed list can be compared with
  // this very text at the end.
  const std::string text =
      "[\"s\",true,false,null,7,2.25,[1,[2,{}]],{\"k\":{\"$binary\":\"aGVsbG8=\"},\"l\":[]},"
      "{\"$binary\":\"\"},{\"$binary\":\"YQ==\",\"other\":1}]";
  CefRefPtr<CefListValue> list = FromJson(text);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetType(8), VTYPE_BINARY);
  // Empty base64 text is a binary of no bytes, not an error.
  EXPECT_EQ(list->GetBinary(8)->GetSize(), 0u);
  EXPECT_EQ(list->GetType(9), VTYPE_DICTIONARY) << "only an object of $binary alone is a binary";
  CefRefPtr<CefBinaryValue> hello = list->GetDictionary(7)->GetBinary("k");
  ASSERT_TRUE(hello);
  const std::vector<std::uint8_t> bytes = BytesOf(*hello);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
  EXPECT_EQ(Json(*list), text);
}

TEST(ValueJson, Base64RoundTripsEveryLengthAndRefusesWhatIsNotBase64) {
  std::vector<std::uint8_t> bytes;
  // Lengths 0 to 7 meet each remainder of division by three, and so each amount of padding, at
  // least twice. The byte is added after the check, so the first round encodes nothing.
  for (int length = 0; length < 8; ++length) {
    const std::string text = host_tool::EncodeBase64(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(host_tool::DecodeBase64(text), bytes) << text;
    // The values start at 240 and wrap past 255: for length 3 the sum is 261, stored as 5.
    bytes.push_back(static_cast<std::uint8_t>(0xF0 + length * 7));
  }
  // Lengths that are no multiple of four, padding that is misplaced or excessive, a space, and the
  // characters of the URL alphabet.
  for (const char* bad : {"a", "abc", "ab=c", "a===", "ab c", "====", "ab==ab==", "ab-_"}) {
    EXPECT_EQ(host_tool::DecodeBase64(bad), std::nullopt) << bad;
  }
}

// Objects count as levels like arrays: "[{\"a\":[{}]}]" has four, list, object, list, object, so a
// limit of 3 refuses it.
TEST(ValueJson, InputWithoutAValueFormIsRefusedWithAReason) {
  const struct {
    const char* json;
    int maxDepth;
    const char* error;
  } cases[] = {
      {"[{\"$binary\":\"a\"}]", 63, "\"$binary\" must hold base64 text"},
      {"[{\"$binary\":3}]", 63, "\"$binary\" must hold base64 text"},
      {"[[[1]]]", 2, "nests deeper than 2 levels"},
      {"[{\"a\":[{}]}]", 3, "nests deeper than 3 levels"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(FromJson(c.json, &error, c.maxDepth), nullptr) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
  // The text refused above at a limit of 2 has exactly three levels, so a limit of 3 lets it
  // through: the limit is inclusive.
  EXPECT_TRUE(FromJson("[[[1]]]", nullptr, 3));
}

TEST(JsonText, TextThatIsNotUtf8StaysJson) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0,
                  CefString(std::u16string{u'a', 0xD800, u'b'}));  // a lone surrogate from a page
  const std::string text = Json(*list);
  EXPECT_TRUE(nlohmann::json::accept(text)) << text;
  EXPECT_EQ(host_tool::JsonText(host_tool::Json("\xff\x1b[2J")), "\"\xEF\xBF\xBD\\u001b[2J\"");
}

}  // namespace
