// Deep comparison of values, for tests that check what a copy or a round trip gives back.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/cef_values.h"

// The value's bytes, read through the interface.
inline std::vector<std::uint8_t> BytesOf(const CefBinaryValue& binary) {
  std::vector<std::uint8_t> bytes(binary.GetSize());
  binary.GetData(bytes.data(), bytes.size(), 0);
  return bytes;
}

// Declared ahead because SameEntry calls both and both call it, which is how nested values are
// compared.
bool SameList(const CefListValue& a, const CefListValue& b);
bool SameDictionary(const CefDictionaryValue& a, const CefDictionaryValue& b);

// `Key` is an index for lists and a string for dictionaries; the getters have the same names in
// both.
template <class Container, class Key>
bool SameEntry(const Container& a, const Container& b, const Key& key) {
  const CefValueType type = a.GetType(key);
  // Types are compared first, so the getters below suit both sides, and an int 1 differs from a
  // double 1.0.
  if (type != b.GetType(key)) return false;
  switch (type) {
    case VTYPE_BOOL: return a.GetBool(key) == b.GetBool(key);
    case VTYPE_INT: return a.GetInt(key) == b.GetInt(key);
    case VTYPE_DOUBLE: {
      const double x = a.GetDouble(key), y = b.GetDouble(key);
      // NaN matches NaN, which == would deny, and 0.0 differs from -0.0, which == would not
      // notice.
      return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    case VTYPE_STRING: return a.GetString(key) == b.GetString(key);
    case VTYPE_BINARY: return BytesOf(*a.GetBinary(key)) == BytesOf(*b.GetBinary(key));
    case VTYPE_DICTIONARY: return SameDictionary(*a.GetDictionary(key), *b.GetDictionary(key));
    case VTYPE_LIST: return SameList(*a.GetList(key), *b.GetList(key));
    // For the types not listed, such as null, equal types are enough.
    default: return true;
  }
}

inline bool SameList(const CefListValue& a, const CefListValue& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (std::size_t i = 0; i < a.GetSize(); ++i) {
    if (!SameEntry(a, b, i)) return false;
  }
  return true;
}

inline bool SameDictionary(const CefDictionaryValue& a, const CefDictionaryValue& b) {
  std::vector<CefString> keysA, keysB;
  a.GetKeys(keysA);
  b.GetKeys(keysB);
  // The order of the keys counts too. Once the lists are equal, walking one covers both.
  if (keysA != keysB) return false;
  for (const CefString& key : keysA) {
    if (!SameEntry(a, b, key)) return false;
  }
  return true;
}
