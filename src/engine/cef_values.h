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

class CefBinaryValue : public virtual CefBase {
 public:
  static CefRefPtr<CefBinaryValue> Create(const void* data, std::size_t size);

  virtual std::size_t GetSize() const = 0;
  // The bytes themselves, valid while the value lives; nullptr when there are none.
  virtual const void* GetRawData() const = 0;
  // Copies up to `size` bytes from `offset` into `buffer`; returns how many were copied.
  virtual std::size_t GetData(void* buffer, std::size_t size, std::size_t offset) const = 0;
  virtual CefRefPtr<CefBinaryValue> Copy() const = 0;
};

class CefDictionaryValue : public virtual CefBase {
 public:
  static CefRefPtr<CefDictionaryValue> Create();

  // Deep copy; with `excludeEmptyChildren` the entries of every copied dictionary that would be
  // an empty dictionary or list (after their own exclusion) are left out. List elements are
  // never left out, since that would move the elements after them.
  virtual CefRefPtr<CefDictionaryValue> Copy(bool excludeEmptyChildren) const = 0;
  virtual std::size_t GetSize() const = 0;
  virtual bool Clear() = 0;
  virtual bool HasKey(const CefString& key) const = 0;
  virtual bool GetKeys(std::vector<CefString>& keys) const = 0;  // in key order
  virtual bool Remove(const CefString& key) = 0;
  virtual CefValueType GetType(const CefString& key) const = 0;

  virtual bool GetBool(const CefString& key) const = 0;
  virtual int GetInt(const CefString& key) const = 0;
  virtual double GetDouble(const CefString& key) const = 0;
  virtual CefString GetString(const CefString& key) const = 0;
  virtual CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const = 0;
  virtual CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const = 0;
  virtual CefRefPtr<CefListValue> GetList(const CefString& key) const = 0;

  virtual bool SetNull(const CefString& key) = 0;
  virtual bool SetBool(const CefString& key, bool value) = 0;
  virtual bool SetInt(const CefString& key, int value) = 0;
  virtual bool SetDouble(const CefString& key, double value) = 0;
  virtual bool SetString(const CefString& key, const CefString& value) = 0;
  virtual bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) = 0;
  virtual bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) = 0;
  virtual bool SetList(const CefString& key, CefRefPtr<CefListValue> value) = 0;
};

class CefListValue : public virtual CefBase {
 public:
  static CefRefPtr<CefListValue> Create();

  virtual CefRefPtr<CefListValue> Copy() const = 0;  // deep
  virtual bool SetSize(std::size_t size) = 0;
  virtual std::size_t GetSize() const = 0;
  virtual bool Clear() = 0;
  virtual bool Remove(std::size_t index) = 0;
  virtual CefValueType GetType(std::size_t index) const = 0;

  virtual bool GetBool(std::size_t index) const = 0;
  virtual int GetInt(std::size_t index) const = 0;
  virtual double GetDouble(std::size_t index) const = 0;
  virtual CefString GetString(std::size_t index) const = 0;
  virtual CefRefPtr<CefBinaryValue> GetBinary(std::size_t index) const = 0;
  virtual CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const = 0;
  virtual CefRefPtr<CefListValue> GetList(std::size_t index) const = 0;

  virtual bool SetNull(std::size_t index) = 0;
  virtual bool SetBool(std::size_t index, bool value) = 0;
  virtual bool SetInt(std::size_t index, int value) = 0;
  virtual bool SetDouble(std::size_t index, double value) = 0;
  virtual bool SetString(std::size_t index, CefString value) = 0;
  virtual bool SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value) = 0;
  virtual bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) = 0;
  virtual bool SetList(std::size_t index, CefRefPtr<CefListValue> value) = 0;
};
