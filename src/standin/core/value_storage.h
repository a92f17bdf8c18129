// How the stand-in stores the interface's values: the typed entry that lists and dictionaries
// hold, the classes behind CefBinaryValue, CefDictionaryValue and CefListValue, and the engine
// library's own access to their entries (the wire codec reads and builds them without a copy per
// entry). Every value in a process is made by this library's Create functions, so an interface
// reference always points at one of these classes.
#pragma once

#include <cstdint>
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

class BinaryValueImpl final : public CefRefCounted<CefBinaryValue> {
 public:
  explicit BinaryValueImpl(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t GetSize() const override { return bytes_.size(); }
  const void* GetRawData() const override { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::size_t GetData(void* buffer, std::size_t size, std::size_t offset) const override;
  CefRefPtr<CefBinaryValue> Copy() const override;

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class DictionaryValueImpl final : public CefRefCounted<CefDictionaryValue> {
 public:
  CefRefPtr<CefDictionaryValue> Copy(bool excludeEmptyChildren) const override;
  std::size_t GetSize() const override { return entries_.size(); }
  bool Clear() override;
  bool HasKey(const CefString& key) const override;
  bool GetKeys(std::vector<CefString>& keys) const override;
  bool Remove(const CefString& key) override;
  CefValueType GetType(const CefString& key) const override;

  bool GetBool(const CefString& key) const override;
  int GetInt(const CefString& key) const override;
  double GetDouble(const CefString& key) const override;
  CefString GetString(const CefString& key) const override;
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const override;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const override;
  CefRefPtr<CefListValue> GetList(const CefString& key) const override;

  bool SetNull(const CefString& key) override;
  bool SetBool(const CefString& key, bool value) override;
  bool SetInt(const CefString& key, int value) override;
  bool SetDouble(const CefString& key, double value) override;
  bool SetString(const CefString& key, const CefString& value) override;
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override;

  DictionaryEntries& entries() { return entries_; }
  const DictionaryEntries& entries() const { return entries_; }

 private:
  DictionaryEntries entries_;
};

class ListValueImpl final : public CefRefCounted<CefListValue> {
 public:
  CefRefPtr<CefListValue> Copy() const override;
  bool SetSize(std::size_t size) override;
  std::size_t GetSize() const override { return entries_.size(); }
  bool Clear() override;
  bool Remove(std::size_t index) override;
  CefValueType GetType(std::size_t index) const override;

  bool GetBool(std::size_t index) const override;
  int GetInt(std::size_t index) const override;
  double GetDouble(std::size_t index) const override;
  CefString GetString(std::size_t index) const override;
  CefRefPtr<CefBinaryValue> GetBinary(std::size_t index) const override;
  CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const override;
  CefRefPtr<CefListValue> GetList(std::size_t index) const override;

  bool SetNull(std::size_t index) override;
  bool SetBool(std::size_t index, bool value) override;
  bool SetInt(std::size_t index, int value) override;
  bool SetDouble(std::size_t index, double value) override;
  bool SetString(std::size_t index, CefString value) override;
  bool SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(std::size_t index, CefRefPtr<CefListValue> value) override;

  ListEntries& entries() { return entries_; }
  const ListEntries& entries() const { return entries_; }

 private:
  ListEntries entries_;
};

// The stored form behind an interface reference (see the note at the top).
class ValueAccess {
 public:
  static ListEntries& Entries(CefListValue& list) {
    return static_cast<ListValueImpl&>(list).entries();
  }
  static const ListEntries& Entries(const CefListValue& list) {
    return static_cast<const ListValueImpl&>(list).entries();
  }
  static DictionaryEntries& Entries(CefDictionaryValue& dictionary) {
    return static_cast<DictionaryValueImpl&>(dictionary).entries();
  }
  static const DictionaryEntries& Entries(const CefDictionaryValue& dictionary) {
    return static_cast<const DictionaryValueImpl&>(dictionary).entries();
  }
  static const std::vector<std::uint8_t>& Bytes(const CefBinaryValue& binary) {
    return static_cast<const BinaryValueImpl&>(binary).bytes();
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
