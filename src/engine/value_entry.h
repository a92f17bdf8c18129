// The typed entry that lists and dictionaries store, and the engine library's own access to
// their entries (the wire codec reads and builds them without a copy per entry).
#pragma once

#include <map>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/cef_values.h"

namespace engine {

// A missing entry pointer (nullptr) is a null entry, so growing a list costs no allocation.
struct ValueEntry {
  std::variant<bool, int, double, CefString, CefRefPtr<CefBinaryValue>,
               CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>
      value;
};

using EntryPtr = std::unique_ptr<ValueEntry>;
using ListEntries = std::vector<EntryPtr>;
using DictionaryEntries = std::map<CefString, EntryPtr>;

template <class T>
EntryPtr MakeEntry(T value) {
  return EntryPtr(new ValueEntry{std::move(value)});
}

inline CefValueType TypeOf(const EntryPtr& entry) {
  if (!entry) return VTYPE_NULL;
  return static_cast<CefValueType>(VTYPE_BOOL + entry->value.index());
}

// The entry's value when it has type T, otherwise nullptr.
template <class T>
const T* ValueOf(const EntryPtr& entry) {
  return entry ? std::get_if<T>(&entry->value) : nullptr;
}

// What a getter gives for the entry (nullptr: missing): its value when it has type T, T's
// empty value otherwise. A double read of an int gives the int, since both are numbers.
template <class T>
T ReadAs(const EntryPtr* entry) {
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
EntryPtr CopyEntry(const EntryPtr& entry, bool excludeEmptyChildren);
CefRefPtr<CefListValue> CopyList(const CefListValue& source, bool excludeEmptyChildren);
CefRefPtr<CefDictionaryValue> CopyDictionary(const CefDictionaryValue& source,
                                             bool excludeEmptyChildren);

// Whether `container` is `target` or holds it at any depth.
bool Reaches(const CefListValue& container, const void* target);
bool Reaches(const CefDictionaryValue& container, const void* target);

}  // namespace engine
