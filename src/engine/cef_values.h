// Typed values: the argument lists of process messages and the settings dictionaries.
//
// A getter on a missing index or key, or on an entry of another type, gives that type's empty
// value (false, 0, 0.0, an empty string, an empty reference), except that GetDouble of an int
// entry gives the int as a double. A list setter past the end grows the list, filling the gap
// with nulls. Nested lists, dictionaries and binaries are stored by reference; Copy makes a
// deep copy. Setting an empty reference, or a list or dictionary that contains (at any depth)
// the container it is set into, is refused and returns false, so no value ever contains itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_string.h"

enum CefValueType {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};

class CefBinaryValue;
class CefDictionaryValue;
class CefListValue;

namespace engine {
struct ValueEntry;  // one typed entry; defined in engine/value_entry.h
class ValueAccess;  // the engine library's own access to the entries (engine/value_entry.h)
}

class CefBinaryValue final : public CefRefCounted<CefBase> {
 public:
  static CefRefPtr<CefBinaryValue> Create(const void* data, std::size_t size);

  std::size_t GetSize() const { return bytes_.size(); }
  // Copies up to `size` bytes from `offset` into `buffer`; returns how many were copied.
  std::size_t GetData(void* buffer, std::size_t size, std::size_t offset) const;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  CefRefPtr<CefBinaryValue> Copy() const;

 private:
  explicit CefBinaryValue(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<std::uint8_t> bytes_;
};

class CefDictionaryValue final : public CefRefCounted<CefBase> {
 public:
  static CefRefPtr<CefDictionaryValue> Create();

  // Deep copy; with `excludeEmptyChildren` the entries of every copied dictionary that would be
  // an empty dictionary or list (after their own exclusion) are left out. List elements are
  // never left out, since that would move the elements after them.
  CefRefPtr<CefDictionaryValue> Copy(bool excludeEmptyChildren) const;
  std::size_t GetSize() const;
  bool Clear();
  bool HasKey(const CefString& key) const;
  bool GetKeys(std::vector<CefString>& keys) const;  // in key order
  bool Remove(const CefString& key);
  CefValueType GetType(const CefString& key) const;

  bool GetBool(const CefString& key) const;
  int GetInt(const CefString& key) const;
  double GetDouble(const CefString& key) const;
  CefString GetString(const CefString& key) const;
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
  CefRefPtr<CefListValue> GetList(const CefString& key) const;

  bool SetNull(const CefString& key);
  bool SetBool(const CefString& key, bool value);
  bool SetInt(const CefString& key, int value);
  bool SetDouble(const CefString& key, double value);
  bool SetString(const CefString& key, const CefString& value);
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

 private:
  friend class engine::ValueAccess;
  CefDictionaryValue();
  ~CefDictionaryValue() override;
  std::map<CefString, engine::ValueEntry> entries_;
};

class CefListValue final : public CefRefCounted<CefBase> {
 public:
  static CefRefPtr<CefListValue> Create();

  CefRefPtr<CefListValue> Copy() const;  // deep
  bool SetSize(std::size_t size);
  std::size_t GetSize() const;
  bool Clear();
  bool Remove(std::size_t index);
  CefValueType GetType(std::size_t index) const;

  bool GetBool(std::size_t index) const;
  int GetInt(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  CefString GetString(std::size_t index) const;
  CefRefPtr<CefBinaryValue> GetBinary(std::size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const;
  CefRefPtr<CefListValue> GetList(std::size_t index) const;

  bool SetNull(std::size_t index);
  bool SetBool(std::size_t index, bool value);
  bool SetInt(std::size_t index, int value);
  bool SetDouble(std::size_t index, double value);
  bool SetString(std::size_t index, CefString value);
  bool SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value);
  bool SetList(std::size_t index, CefRefPtr<CefListValue> value);

 private:
  friend class engine::ValueAccess;
  CefListValue();
  ~CefListValue() override;
  std::vector<engine::ValueEntry> entries_;
};
