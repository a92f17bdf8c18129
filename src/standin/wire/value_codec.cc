/*
 * Writes a tree of CEF values as tagged bytes and rebuilds the tree from them. Encoder and Decoder
 * mirror each other: containers are a 32-bit count and their entries, text and binaries a 32-bit
 * length and their bytes, and each value follows a one-byte type tag. Both recurse with a depth
 * that starts at 1 for the argument list. The Decoder also checks counts and lengths against the
 * bytes left, and charges estimated memory to a budget before building. A change to one side's
 * layout needs the same change in the other.
 */
#include "standin/wire/value_codec.h"

#include <bit>
#include <cstring>

#include "standin/core/utf.h"
#include "standin/core/value_storage.h"
#include "standin/wire/protocol.h"

namespace wire {
namespace {

using engine::ValueAccess;
using engine::ValueEntry;
using engine::ValueOf;

static_assert(std::endian::native == std::endian::little,
              "the wire form is little-endian and copied as it is in memory");

template <class Number>
void Put(std::string& out, Number value) {
  char bytes[sizeof(Number)];
  std::memcpy(bytes, &value, sizeof(Number));
  out.append(bytes, sizeof(Number));
}

// Appends to the caller's string and stops at the first value that cannot be sent. What was
// written up to then stays in the output, so the caller has to cut it off, as AppendFrame does.
class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

  bool List(const CefListValue& list, int depth) {
    // The same limit as Nest sets in the Decoder: level 64 is accepted and level 65 refused, so
    // what one side sends the other can read.
    if (depth > kMaxNestingDepth) return false;
    const engine::ListEntries& entries = ValueAccess::Entries(list);
    Put(out_, static_cast<std::uint32_t>(entries.size()));
    for (const ValueEntry& entry : entries) {
      if (!Value(entry, depth)) return false;
    }
    return true;
  }

 private:
  bool Dictionary(const CefDictionaryValue& dictionary, int depth) {
    if (depth > kMaxNestingDepth) return false;
    const engine::DictionaryEntries& entries = ValueAccess::Entries(dictionary);
    Put(out_, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [key, entry] : entries) {
      // A key is written without a type tag, unlike a string value, because it cannot be anything
      // else.
      if (!String(key) || !Value(entry, depth)) return false;
    }
    return true;
  }

  bool Value(const ValueEntry& entry, int depth) {
    const CefValueType type = engine::TypeOf(entry);
    // The tag goes out before the value is tried, so a refused value leaves its tag behind. A null
    // is this tag and nothing more.
    out_.push_back(static_cast<char>(type));
    switch (type) {
      case VTYPE_BOOL: out_.push_back(*ValueOf<bool>(entry) ? 1 : 0); return true;
      case VTYPE_INT: Put(out_, static_cast<std::int32_t>(*ValueOf<int>(entry))); return true;
      case VTYPE_DOUBLE: Put(out_, *ValueOf<double>(entry)); return true;
      case VTYPE_STRING: return String(*ValueOf<CefString>(entry));
      case VTYPE_BINARY:
        return Bytes(ValueAccess::Bytes(**ValueOf<CefRefPtr<CefBinaryValue>>(entry)));
      case VTYPE_DICTIONARY:
        return Dictionary(**ValueOf<CefRefPtr<CefDictionaryValue>>(entry), depth + 1);
      case VTYPE_LIST: return List(**ValueOf<CefRefPtr<CefListValue>>(entry), depth + 1);
      default: return true;
    }
  }

  // The length goes before the text, which is converted straight into the output.
  bool String(const CefString& text) {
    const std::size_t lengthAt = out_.size();
    // Holds the place of the length, which is known only once the text has been converted. A text
    // that takes 2 bytes in UTF-8 adds 6 in all.
    Put(out_, std::uint32_t{0});
    engine::AppendUtf8KeepingSurrogates(text.ToString16(), out_);
    const std::size_t length = out_.size() - lengthAt - sizeof(std::uint32_t);
    // Also keeps the cast below from cutting off a length that does not fit in 32 bits.
    if (length > kMaxFrameBytes) return false;
    const auto length32 = static_cast<std::uint32_t>(length);
    std::memcpy(out_.data() + lengthAt, &length32, sizeof length32);
    return true;
  }

  bool Bytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > kMaxFrameBytes) return false;
    Put(out_, static_cast<std::uint32_t>(bytes.size()));
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }

  std::string& out_;
};

// What the decoded values take in memory, estimated from above before each is built: the sizes
// of what it allocates, each with what the heap adds to a block.
constexpr std::size_t kPerBlock = 32;
// A dictionary entry is a tree node: three links and a colour, then the key and the value.
constexpr std::size_t kPerDictionaryEntry =
    4 * sizeof(void*) + sizeof(CefString) + sizeof(ValueEntry) + kPerBlock;

// Ten ASCII bytes are charged (10 + 1) * 2 + 32 = 54. Text in longer UTF-8 forms has fewer units
// than bytes and is overcharged, which keeps the estimate an upper bound.
std::size_t TextCost(std::size_t utf8Bytes) {
  // At most one UTF-16 unit per byte, and the terminator.
  return (utf8Bytes + 1) * sizeof(char16_t) + kPerBlock;
}

// Reads forward through `bytes_` with position_ as its cursor. Each step returns false once Fail
// has set the error, and the callers pass that straight up, so the first problem found is the one
// reported. Byte positions in messages count from the start of the encoded list, not of the frame.
class Decoder {
 public:
  Decoder(std::string_view bytes, std::size_t budget, std::string& error)
      : bytes_(bytes), budget_(budget), error_(error) {}

  bool List(CefListValue& list, int depth) {
    std::uint32_t count;
    // One byte is the least an entry can take: a null is just its tag.
    if (!Count(count, 1, "list")) return false;
    if (!Charge(std::size_t{count} * sizeof(ValueEntry) + kPerBlock)) return false;
    engine::ListEntries& entries = ValueAccess::Entries(list);
    // Reserving the exact count keeps the vector from growing in steps, which could take more
    // memory than was charged.
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!Value(entries.emplace_back(), depth)) return false;
    }
    return true;
  }

  bool Finish() {
    // Bytes left over mean that the counts and the payload length disagree, so the frame is
    // refused instead of being read in part.
    if (position_ == bytes_.size()) return true;
    return Fail(std::to_string(bytes_.size() - position_) + " bytes after the arguments");
  }

 private:
  bool Dictionary(CefDictionaryValue& dictionary, int depth) {
    std::uint32_t count;
    // Each entry takes at least a key length and a type tag.
    if (!Count(count, sizeof(std::uint32_t) + 1, "dictionary")) return false;
    // Charged for the whole count before the first node is built. The texts of the keys are
    // charged separately, in String.
    if (!Charge(std::size_t{count} * kPerDictionaryEntry)) return false;
    engine::DictionaryEntries& entries = ValueAccess::Entries(dictionary);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t keyAt = position_;
      CefString key;
      ValueEntry entry;
      if (!String(key) || !Value(entry, depth)) return false;
      // try_emplace leaves an existing key alone and says so, which makes a duplicate an error
      // here instead of one value silently winning.
      if (!entries.try_emplace(std::move(key), std::move(entry)).second) {
        return Fail("a repeated dictionary key at byte " + std::to_string(keyAt));
      }
    }
    return true;
  }

  bool Value(ValueEntry& entry, int depth) {
    const std::size_t tagAt = position_;
    std::uint8_t tag;
    if (!Read(tag, "type tag")) return false;
    switch (tag) {
      // Nothing to read or set: the entry is left as it was constructed.
      case VTYPE_NULL: return true;
      case VTYPE_BOOL: {
        std::uint8_t value;
        if (!Read(value, "bool")) return false;
        // The Encoder writes 0 or 1; without this check, a 2 would be read as false.
        if (value > 1) return Fail("a bool of value " + std::to_string(value));
        entry.value = value == 1;
        return true;
      }
      case VTYPE_INT: {
        std::int32_t value;
        if (!Read(value, "int")) return false;
        entry.value = static_cast<int>(value);
        return true;
      }
      case VTYPE_DOUBLE: {
        double value;
        if (!Read(value, "double")) return false;
        entry.value = value;
        return true;
      }
      case VTYPE_STRING: {
        CefString value;
        if (!String(value)) return false;
        entry.value = std::move(value);
        return true;
      }
      case VTYPE_BINARY: {
        std::string_view bytes;
        if (!Sized(bytes, "binary")) return false;
        // Two blocks: one for the object and one for its bytes.
        if (!Charge(sizeof(engine::BinaryValueImpl) + bytes.size() + 2 * kPerBlock)) return false;
        entry.value = CefBinaryValue::Create(bytes.data(), bytes.size());
        return true;
      }
      case VTYPE_DICTIONARY: {
        // Depth and budget are checked before the object is created and before the recursion, so a
        // refused container costs neither memory nor stack.
        if (!Nest(depth) || !Charge(sizeof(engine::DictionaryValueImpl) + kPerBlock)) {
          return false;
        }
        CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
        if (!Dictionary(*dictionary, depth + 1)) return false;
        entry.value = std::move(dictionary);
        return true;
      }
      case VTYPE_LIST: {
        if (!Nest(depth) || !Charge(sizeof(engine::ListValueImpl) + kPerBlock)) return false;
        CefRefPtr<CefListValue> list = CefListValue::Create();
        if (!List(*list, depth + 1)) return false;
        entry.value = std::move(list);
        return true;
      }
      default:
        return Fail("an unknown type tag " + std::to_string(tag) + " at byte " +
                    std::to_string(tagAt));
    }
  }

  // `depth` is the level of the container that holds the value. A list inside level 63 becomes
  // level 64 and passes; one inside level 64 is refused.
  bool Nest(int depth) {
    if (depth < kMaxNestingDepth) return true;
    return Fail("values nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }

  bool String(CefString& text) {
    std::string_view utf8;
    if (!Sized(utf8, "string") || !Charge(TextCost(utf8.size()))) return false;
    std::u16string units;
    std::size_t splitPairAt;
    if (!engine::AppendUtf16KeepingSurrogates(utf8, units, splitPairAt)) {
      // Sized has already moved the cursor past the text, so its start is found by going back.
      const std::size_t textAt = position_ - utf8.size();
      return Fail("a surrogate pair split into two 3-byte forms at byte " +
                  std::to_string(textAt + splitPairAt));
    }
    text = CefString(std::move(units));
    return true;
  }

  bool Sized(std::string_view& bytes, const char* what) {
    std::uint32_t length;
    if (!Read(length, what)) return false;
    // Compared with what is left instead of adding to the position, so a huge length cannot wrap
    // around.
    if (length > bytes_.size() - position_) {
      return Fail(std::string("a ") + what + " of " + std::to_string(length) + " bytes with only " +
                  std::to_string(bytes_.size() - position_) + " left");
    }
    bytes = bytes_.substr(position_, length);
    position_ += length;
    return true;
  }

  // A count of elements that each take at least `minimumBytes`, checked against what is left so
  // that a forged count cannot make the reader reserve or loop for nothing.
  bool Count(std::uint32_t& count, std::size_t minimumBytes, const char* what) {
    if (!Read(count, what)) return false;
    // The count itself has been read by now. With 12 bytes left and 5 per dictionary entry, 12 / 5
    // allows 2 entries, and a count of 3 is refused. Dividing avoids a product that could
    // overflow.
    if (count > (bytes_.size() - position_) / minimumBytes) {
      return Fail(std::string("a ") + what + " of " + std::to_string(count) +
                  " elements with only " + std::to_string(bytes_.size() - position_) +
                  " bytes left");
    }
    return true;
  }

  bool Charge(std::size_t bytes) {
    // used_ never passes budget_, so the subtraction cannot wrap. Charges are not given back; the
    // budget covers the whole list with all that is nested in it.
    if (bytes <= budget_ - used_) {
      used_ += bytes;
      return true;
    }
    return Fail("values that would take more than " + std::to_string(budget_) +
                " bytes of memory once decoded");
  }

  template <class Number>
  bool Read(Number& value, const char* what) {
    if (bytes_.size() - position_ < sizeof(Number)) {
      return Fail(std::string("a truncated ") + what + " at byte " + std::to_string(position_));
    }
    // Copied byte by byte because a number may start at any offset, aligned or not.
    std::memcpy(&value, bytes_.data() + position_, sizeof(Number));
    position_ += sizeof(Number);
    return true;
  }

  bool Fail(std::string problem) {
    // Returns false so that a check can report and give up in one statement.
    error_ = std::move(problem);
    return false;
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::string& error_;
};

}  // namespace

// On false, `out` may end in a partial list.
bool AppendList(const CefListValue& list, std::string& out) { return Encoder(out).List(list, 1); }

CefRefPtr<CefListValue> ReadList(std::string_view bytes, std::string& error) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // 1000 bytes may decode into 4 * 1000 + 1048576 = 1052576 bytes. bad_alloc is not caught here
  // but in DecodePayload.
  Decoder decoder(bytes, kDecodedBytesPerFrameByte * bytes.size() + kDecodedAllowanceBytes, error);
  if (!decoder.List(*list, 1) || !decoder.Finish()) return nullptr;
  return list;
}

}  // namespace wire
