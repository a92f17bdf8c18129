/*
 * Converts between CEF values and JSON by recursion in both directions. Outward, EntryToJson
 * handles one entry and calls DictionaryToJson or ListToJson for nested ones, counting the
 * non-finite numbers it replaces. Inward, JsonToList starts ListAt at level one, and SetEntry goes
 * down through ListAt and DictionaryAt, checking the depth before each step. ParseJson bounds the
 * nesting of text while it is read, so that later recursion over the value stays shallow.
 */
#include "value_json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base64.h"

namespace host_tool {
namespace {

constexpr const char* kBinaryKey = "$binary";

Json DictionaryToJson(const CefDictionaryValue& dictionary, int& nonFinite);

// One entry of a list or dictionary; `Container` gives it by index or by key.
template <class Container, class Key>
Json EntryToJson(const Container& container, const Key& key, int& nonFinite) {
  switch (container.GetType(key)) {
    case VTYPE_BOOL: return container.GetBool(key);
    case VTYPE_INT: return container.GetInt(key);
    case VTYPE_DOUBLE: {
      const double value = container.GetDouble(key);
      if (std::isfinite(value)) return value;
      ++nonFinite;
      return nullptr;
    }
    case VTYPE_STRING: return container.GetString(key).ToString();
    case VTYPE_BINARY: {
      const CefRefPtr<CefBinaryValue> binary = container.GetBinary(key);
      return Json{{kBinaryKey, EncodeBase64({static_cast<const std::uint8_t*>(binary->GetRawData()),
                                             binary->GetSize()})}};
    }
    case VTYPE_DICTIONARY: return DictionaryToJson(*container.GetDictionary(key), nonFinite);
    case VTYPE_LIST: return ListToJson(*container.GetList(key), nonFinite);
    case VTYPE_NULL:
    case VTYPE_INVALID: break;
  }
  // Null and invalid entries both become null instead of being left out, so the entries after them
  // keep their index.
  return nullptr;
}

Json DictionaryToJson(const CefDictionaryValue& dictionary, int& nonFinite) {
  std::vector<CefString> keys;
  dictionary.GetKeys(keys);
  Json object = Json::object();
  for (const CefString& key : keys)
    object[key.ToString()] = EntryToJson(dictionary, key, nonFinite);
  return object;
}

// A second member makes it an ordinary dictionary: {"$binary": "AA==", "x": 1} is not read as
// binary.
bool IsBinaryForm(const Json& object) { return object.size() == 1 && object.contains(kBinaryKey); }

CefRefPtr<CefListValue> ListAt(const Json& array, int depth, int maxDepth, std::string* error);
CefRefPtr<CefDictionaryValue> DictionaryAt(const Json& object, int depth, int maxDepth,
                                           std::string* error);

// Sets `json` as the entry `key` of `container`, which nests `depth` levels deep; false, with
// `error` set, when it has no value form.
template <class Container, class Key>
bool SetEntry(Container& container, const Key& key, const Json& json, int depth, int maxDepth,
              std::string* error) {
  using Type = Json::value_t;
  switch (json.type()) {
    case Type::null: return container.SetNull(key);
    case Type::boolean: return container.SetBool(key, json.get<bool>());
    case Type::number_integer: {
      const std::int64_t number = json.get<std::int64_t>();
      // The parser uses this type for negative whole numbers and number_unsigned for the others.
      // -2147483648 stays an int, while -2147483649 becomes a double.
      if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
        return container.SetInt(key, static_cast<int>(number));
      }
      return container.SetDouble(key, static_cast<double>(number));
    }
    case Type::number_unsigned: {
      const std::uint64_t number = json.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        return container.SetInt(key, static_cast<int>(number));
      }
      // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 arrives as
      // 9007199254740992.
      return container.SetDouble(key, static_cast<double>(number));
    }
    case Type::number_float: return container.SetDouble(key, json.get<double>());
    case Type::string:
      return container.SetString(key, CefString(json.get_ref<const std::string&>()));
    case Type::array:
    case Type::object: {
      if (json.is_object() && IsBinaryForm(json)) {
        const Json& text = json.at(kBinaryKey);
        const std::optional<std::vector<std::uint8_t>> bytes =
            text.is_string() ? DecodeBase64(text.get_ref<const std::string&>()) : std::nullopt;
        if (!bytes) {
          *error = "\"$binary\" must hold base64 text";
          return false;
        }
        // Create copies the bytes, so they may go when this block ends. Being handled before the
        // depth check, a binary does not count as a level.
        return container.SetBinary(key, CefBinaryValue::Create(bytes->data(), bytes->size()));
      }
      // `depth` is the level of the container being filled. With maxDepth 2, [[1]] passes because
      // the inner array is level 2, and [[[1]]] fails at level 3.
      if (depth + 1 > maxDepth) {
        *error = "nests deeper than " + std::to_string(maxDepth) + " levels";
        return false;
      }
      if (json.is_array()) {
        CefRefPtr<CefListValue> list = ListAt(json, depth + 1, maxDepth, error);
        return list && container.SetList(key, list);
      }
      CefRefPtr<CefDictionaryValue> dictionary = DictionaryAt(json, depth + 1, maxDepth, error);
      return dictionary && container.SetDictionary(key, dictionary);
    }
    case Type::binary:
    case Type::discarded: break;
  }
  *error = "has no value form";
  return false;
}

CefRefPtr<CefListValue> ListAt(const Json& array, int depth, int maxDepth, std::string* error) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (std::size_t i = 0; i < array.size(); ++i) {
    // One entry that cannot be set fails the whole list, up through every enclosing container; the
    // partly filled list is released with its last reference.
    if (!SetEntry(*list, i, array[i], depth, maxDepth, error)) return nullptr;
  }
  return list;
}

CefRefPtr<CefDictionaryValue> DictionaryAt(const Json& object, int depth, int maxDepth,
                                           std::string* error) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  for (const auto& [key, value] : object.items()) {
    if (!SetEntry(*dictionary, CefString(key), value, depth, maxDepth, error)) return nullptr;
  }
  return dictionary;
}

}  // namespace

Json ListToJson(const CefListValue& list, int& nonFinite) {
  Json array = Json::array();
  for (std::size_t i = 0; i < list.GetSize(); ++i) array.push_back(EntryToJson(list, i, nonFinite));
  return array;
}

Json ListEntryToJson(const CefListValue& list, std::size_t index, int& nonFinite) {
  return EntryToJson(list, index, nonFinite);
}

CefRefPtr<CefListValue> JsonToList(const Json& array, int maxDepth, std::string* error) {
  return ListAt(array, 1, maxDepth, error);
}

Json ParseJson(std::string_view text, bool allowExceptions, bool* tooDeep) {
  *tooDeep = false;
  // The parser keeps its own stack of open values on the heap, so it walks any depth; leaving
  // out everything below the bound keeps the value built shallow.
  const Json::parser_callback_t withinBound = [tooDeep](int depth, Json::parse_event_t event,
                                                        Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The parser reports the depth of the enclosing value, 0 for the outermost. An array opening
    // at depth 255 is therefore the 256th level and allowed, and one at 256 is refused.
    if (opens && depth >= kMaxJsonDepth) *tooDeep = true;
    // Once the flag is set, everything the parser still reports is turned down as well.
    return !*tooDeep;
  };
  Json parsed = Json::parse(text, withinBound, allowExceptions);
  // Refusing parts in the callback only leaves them out, and the parse may still return the outer
  // value without them. Discarding the whole keeps a caller from taking that remainder for the
  // full text.
  return *tooDeep ? Json(Json::value_t::discarded) : parsed;
}

}  // namespace host_tool
