// The typed entry that lists and dictionaries store, and the engine library's own access to
// their entries (the wire codec reads and builds them without a copy per entry).
#pragma once

#include <map>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/cef_values.h"

namespace engine {

// Stored in place, so a list of scalars is one allocation; the empty state is a null entry, so
// growing a list with nulls costs nothing either.
struct ValueEntry {
  std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<CefBinaryValue>,
               CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>
      value;
};

using ListEntries = std::vector<ValueEntry>;
using DictionaryEntries = std::map<CefString, ValueEntry>;

template <class T>
ValueEntry MakeEntry(T value) {
  return ValueEntry{std::move(value)};
}

inline CefValueType TypeOf(const ValueEntry& entry) {
  return static_cast<CefValueType>(VTYPE_NULL + entry.value.index());
}

// The entry's value when it has type T, otherwise nullptr.
template <class T>
const T* ValueOf(const ValueEntry& entry) {
  return std::get_if<T>(&entry.value);
}

// What a getter gives for the entry (nullptr: missing): its value when it has type T, T's
// empty value otherwise. A double read of an int gives the int, since both are numbers.
template <class T>
T ReadAs(const ValueEntry* entry) {
  if (!entry) return T();
  if (const T* value = ValueOf<T>(*entry)) return *value;
  if constexpr (std::is_same_v<T, double>) {
    if (const int* value = ValueOf<int>(*entry)) return *value;
  }
  return T();
}

class ValueAccess {
 public:
  static ListEntries& Entries(CefListValue& list) { return list.entries_; }
  static const ListEntries& Entries(const CefListValue& list) { return list.entries_; }
  static DictionaryEntries& Entries(CefDictionaryValue& dictionary) {
    return dictionary.entries_;
  }
  static const DictionaryEntries& Entries(const CefDictionaryValue& dictionary) {
    return dictionary.entries_;
  }
};

// Deep copies; see CefDictionaryValue::Copy for `excludeEmptyChildren`.
ValueEntry CopyEntry(const ValueEntry& entry, bool excludeEmptyChildren);
CefRefPtr<CefListValue> CopyList(const CefListValue& source, bool excludeEmptyChildren);
CefRefPtr<CefDictionaryValue> CopyDictionary(const CefDictionaryValue& source,
                                             bool excludeEmptyChildren);

// Whether `container` is `target` or holds it at any depth.
bool Reaches(const CefListValue& container, const void* target);
bool Reaches(const CefDictionaryValue& container, const void* target);

}  // namespace engine
