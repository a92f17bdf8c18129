/*
 * Turns one seeded random generator into a stream of messages for the renderer. Next draws a kind
 * by weight and leaves the rest to the builder of that kind, which mostly starts from fitting
 * arguments and spoils some of them, or swaps the whole list for a random one. The builders take
 * their odd values from SetAny, AnyList and AnyDictionary, which call one another with a falling
 * depth until only plain values are left. As all of them draw from the same generator, adding,
 * removing or reordering a draw changes the messages that follow for a given seed.
 */
#include "random_messages.h"

#include <climits>
#include <cmath>
#include <limits>

namespace stress {
namespace {

// Names that differ from the real ones by a letter, a blank or a word.
const char16_t* const kNearMisses[] = {
    u"calljs",
    u"CallJS",
    u"CallJs ",
    u"initialize_info",
    u"Initalize_info",
    u"cefquerymsg",
    u"cefQueryMsg\u0000",
    u"cefQueryCancelMsg",
    u"sessionReleased",
    u"OnBeforeNavigation",
    u"TopParentWndShowWindowNotif",
    u"",
    u"cefQuery",
};

// Global names that are not page functions, or not functions at all.
const char* const kOtherGlobals[] = {
    "",
    "missing",
    "notAFunction",
    "cefQuery",
    "cefQueryCancel",
    "cefNewSession",
    "external",
    "document",
    "JSON",
    "Object",
    "toString",
    "__proto__",
    "constructor",
};

// Response texts for successful answers: JSON of several types, text that is no JSON, and numbers
// at awkward places. 2147483648 is one more than INT_MAX, 4294967297 would become 1 if cut to 32
// bits, and 1e400 is beyond the range of a double.
const char16_t* const kResponses[] = {
    u"null",
    u"true",
    u" false ",
    u"42",
    u"-7",
    u"2147483648",
    u"4294967297",
    u"1.5",
    u"1e400",
    u"\"text\"",
    u"\"line\\nbreak\"",
    u"[1,2]",
    u"{\"a\": 1}",
    u"hello",
    u"12abc",
    u"",
    u"7\u0000x",
    u"[\u0000x",
    u"\"\\ud800\"",
    u"99999999999999999999999",
};

}  // namespace

RandomMessages::RandomMessages(std::uint32_t seed, std::vector<std::string> pageFunctions)
    : random_(seed), pageFunctions_(std::move(pageFunctions)) {}

BrowserMessage RandomMessages::Next(int contextId, int requestId) {
  // The bounds are running totals: of 100 messages about 12 are InitializeInfo, 28 CallJs, 10
  // WindowNotify, 30 Answer and 20 Garbage.
  const int pick = Between(0, 99);
  if (pick < 12) return InitializeInfo();
  if (pick < 40) return CallJs();
  if (pick < 50) return WindowNotify();
  if (pick < 80) return Answer(contextId, requestId);
  return Garbage();
}

BrowserMessage RandomMessages::InitializeInfo() {
  // This spelling is the name that gets sent; `initialize_info` stands among the near misses, so
  // the two must not be made alike.
  BrowserMessage message{u"initalize_info", CefListValue::Create()};
  if (Chance(25)) {
    message.args = AnyList(2);
    return message;
  }
  CefRefPtr<CefDictionaryValue> settings =
      Chance(30) ? AnyDictionary(2) : CefDictionaryValue::Create();
  CefRefPtr<CefListValue> names = CefListValue::Create();
  const int count = Between(0, 6);
  for (int i = 0; i < count; ++i) {
    if (Chance(80)) {
      names->SetString(i, Chance(50) ? CefString("host" + std::to_string(i)) : Name());
    } else {
      SetAny(*names, i, 1);
    }
  }
  if (Chance(90)) {
    settings->SetList(u"external", names);
  } else {
    settings->SetString(u"external", AnyString());
  }
  // Both containers are filled before they are put into their parents and not touched afterwards,
  // so it does not matter here whether a parent copies or takes over what it is given.
  message.args->SetDictionary(0, settings);
  return message;
}

BrowserMessage RandomMessages::CallJs() {
  BrowserMessage message{u"CallJs", CefListValue::Create()};
  if (Chance(10)) {
    message.args = AnyList(2);
    return message;
  }
  // The check for an empty list also keeps Between from getting the range 0 to -1. With page
  // functions given, about 75% of these calls name one, 17.5% another global, and 7.5% have a
  // value of any type as the name.
  if (Chance(75) && !pageFunctions_.empty()) {
    message.args->SetString(
        0, pageFunctions_[Between(0, static_cast<int>(pageFunctions_.size()) - 1)]);
  } else if (Chance(70)) {
    message.args->SetString(0, Pick(kOtherGlobals));
  } else {
    SetAny(*message.args, 0, 1);
  }
  // Index 0 holds the function name, so the arguments for the call start at 1.
  const int arguments = Between(0, 4);
  for (int i = 1; i <= arguments; ++i) {
    if (Chance(70)) {
      message.args->SetString(i, Chance(50) ? CefString(std::to_string(Between(-3, 20)))
                                            : AnyString());
    } else {
      SetAny(*message.args, i, 1);
    }
  }
  return message;
}

BrowserMessage RandomMessages::WindowNotify() {
  BrowserMessage message{u"TopParentWndShowWindowNotify", CefListValue::Create()};
  // About 80% carry a boolean, 10% a value of any type, and the remaining 10% an empty list.
  if (Chance(80)) {
    message.args->SetBool(0, Chance(50));
  } else if (Chance(50)) {
    SetAny(*message.args, 0, 1);
  }
  return message;
}

BrowserMessage RandomMessages::Answer(int contextId, int requestId) {
  BrowserMessage message{u"cefQueryMsg", CefListValue::Create()};
  // Refers to the list just created. Giving message.args another list lets go of this one, so the
  // branch that does so returns without using the reference again.
  CefListValue& args = *message.args;
  if (Chance(15)) {
    message.args = AnyList(2);
    return message;
  }
  // Mostly ids near those of real queries, so that many answers find theirs.
  args.SetInt(0, Chance(80) ? contextId + Between(-1, 1) : AnyInt());
  // Reaches back over the latest 51 ids: with requestId 120 it gives 70 to 120, so older queries
  // still waiting are answered too.
  args.SetInt(1, Chance(80) ? requestId - Between(0, 50) : AnyInt());
  // Argument 2 decides what follows: a success has the response at 3, a failure has an integer at
  // 3 and a text at 4.
  const bool success = Chance(70);
  args.SetBool(2, success);
  if (success) {
    args.SetString(3, Chance(80) ? CefString(Pick(kResponses)) : AnyString());
  } else {
    args.SetInt(3, AnyInt());
    args.SetString(4, AnyString());
  }
  // Now and then one argument of the wrong type, or one missing, or one too many.
  if (Chance(20)) SetAny(args, Between(0, 4), 1);
  // The new size may cut arguments off or, for a success with its four arguments, change nothing.
  // It comes before the extra argument, which is then added behind whatever is left.
  if (Chance(5)) args.SetSize(Between(0, 4));
  if (Chance(5)) SetAny(args, args.GetSize(), 1);
  return message;
}

BrowserMessage RandomMessages::Garbage() {
  // Braces evaluate their items from left to right, so the name is drawn before the arguments; as
  // arguments of a function call the order would be open, and a seed might not repeat.
  BrowserMessage message{Chance(40) ? CefString(Pick(kNearMisses)) : Name(), AnyList(3)};
  return message;
}

bool RandomMessages::Chance(int percent) { return Between(0, 99) < percent; }

int RandomMessages::Between(int low, int high) {
  // Both ends are included, and low must not be above high. The standard fixes the numbers of
  // mt19937 but not how this distribution uses them, so a seed repeats a run only with the same
  // standard library.
  return std::uniform_int_distribution<int>(low, high)(random_);
}

int RandomMessages::AnyInt() {
  switch (Between(0, 5)) {
    case 0: return 0;
    case 1: return -1;
    case 2: return INT_MIN;
    case 3: return INT_MAX;
    case 4: return Between(1, 100);
    // Any 32-bit pattern, so negative numbers come as often as others.
    default: return static_cast<int>(random_());
  }
}

// Mostly short text; now and then characters outside the basic plane, halves of surrogate
// pairs, NULs, line breaks, or many kilobytes.
CefString RandomMessages::AnyString() {
  // About one text in a thousand is long. The length counts draws, not UTF-16 units: the character
  // of case 2 adds two units, so 24 draws can give up to 48.
  const int length = Between(0, 999) == 0 ? Between(1000, 40000) : Between(0, 24);
  std::u16string text;
  text.reserve(length);
  for (int i = 0; i < length; ++i) {
    switch (Between(0, 9)) {
      case 0: text += static_cast<char16_t>(Between(0, 0x1f)); break;
      case 1: text += static_cast<char16_t>(Between(0xd800, 0xdfff)); break;
      case 2: text += u"\U0001F600"; break;
      case 3: text += static_cast<char16_t>(Between(0x80, 0xfffd)); break;
      case 4: text += u'"'; break;
      default: text += static_cast<char16_t>(Between(0x20, 0x7e)); break;
    }
  }
  return CefString(text);
}

CefString RandomMessages::Name() {
  // Only 31 numbered names exist, so repeats are common.
  return Chance(50) ? AnyString() : CefString("name" + std::to_string(Between(0, 30)));
}

void RandomMessages::SetAny(CefListValue& list, std::size_t index, int depth) {
  // At depth 0 the draw stops at 5, which leaves out lists and dictionaries and so ends the
  // recursion. A list made with depth 2 can hold a list that holds another, and that last one has
  // only plain values.
  switch (Between(0, depth > 0 ? 7 : 5)) {
    case 0: list.SetNull(index); break;
    case 1: list.SetBool(index, Chance(50)); break;
    case 2: list.SetInt(index, AnyInt()); break;
    case 3: {
      constexpr double kDoubles[] = {0.0,
                                     -0.0,
                                     1.5,
                                     1e308,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -1e-300};
      list.SetDouble(index, Pick(kDoubles));
      break;
    }
    case 4: list.SetString(index, AnyString()); break;
    case 5: {
      std::string bytes(Between(0, 64), '\0');
      for (char& byte : bytes) byte = static_cast<char>(Between(0, 255));
      list.SetBinary(index, CefBinaryValue::Create(bytes.data(), bytes.size()));
      break;
    }
    case 6: list.SetList(index, AnyList(depth - 1)); break;
    default: list.SetDictionary(index, AnyDictionary(depth - 1)); break;
  }
}

CefRefPtr<CefListValue> RandomMessages::AnyList(int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const int size = Between(0, 7);
  for (int i = 0; i < size; ++i) SetAny(*list, i, depth);
  return list;
}

CefRefPtr<CefDictionaryValue> RandomMessages::AnyDictionary(int depth) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  // Lets AnyList make the values and then copies them over by type, so dictionaries get the same
  // mix as lists. Keys may repeat, so there can be fewer entries than values.
  CefRefPtr<CefListValue> values = AnyList(depth);
  for (std::size_t i = 0; i < values->GetSize(); ++i) {
    const CefString key = Chance(30) ? CefString(u"external") : Name();
    switch (values->GetType(i)) {
      case VTYPE_BOOL: dictionary->SetBool(key, values->GetBool(i)); break;
      case VTYPE_INT: dictionary->SetInt(key, values->GetInt(i)); break;
      case VTYPE_DOUBLE: dictionary->SetDouble(key, values->GetDouble(i)); break;
      case VTYPE_STRING: dictionary->SetString(key, values->GetString(i)); break;
      case VTYPE_BINARY: dictionary->SetBinary(key, values->GetBinary(i)); break;
      case VTYPE_LIST: dictionary->SetList(key, values->GetList(i)); break;
      case VTYPE_DICTIONARY: dictionary->SetDictionary(key, values->GetDictionary(i)); break;
      default: dictionary->SetNull(key); break;
    }
  }
  return dictionary;
}

}  // namespace stress
