/*
 * Keeps a dictionary as a map from key to typed entry. A setter wraps its value with MakeEntry and
 * replaces what the key held; a getter looks the key up and has ReadAs turn the entry into the
 * requested type. Nested containers are held by reference, so a change made through another
 * reference shows here too. For that reason the setters that take a dictionary or list first ask
 * engine::Reaches whether the value already leads back to this dictionary.
 */
#include "standin/core/value_entry.h"

using engine::MakeEntry;
using engine::ReadAs;
using engine::ValueEntry;

namespace {

// Returns a pointer into the map, or null for a missing key. It is good for immediate reading and
// must not outlive a Remove or Clear.
const ValueEntry* Find(const engine::DictionaryEntries& entries, const CefString& key) {
  auto found = entries.find(key);
  return found != entries.end() ? &found->second : nullptr;
}

bool Store(engine::DictionaryEntries& entries, const CefString& key, ValueEntry entry) {
  entries.insert_or_assign(key, std::move(entry));
  return true;
}

}  // namespace

CefDictionaryValue::CefDictionaryValue() = default;
CefDictionaryValue::~CefDictionaryValue() = default;

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() { return new CefDictionaryValue(); }

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool excludeEmptyChildren) const {
  // The copy is deep, unlike storing a value, which shares it.
  return engine::CopyDictionary(*this, excludeEmptyChildren);
}

std::size_t CefDictionaryValue::GetSize() const { return entries_.size(); }

bool CefDictionaryValue::Clear() {
  entries_.clear();
  return true;
}

bool CefDictionaryValue::HasKey(const CefString& key) const { return entries_.count(key) != 0; }

bool CefDictionaryValue::GetKeys(std::vector<CefString>& keys) const {
  // What the caller's vector held before is discarded, not added to.
  keys.clear();
  keys.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return true;
}

// False means that there was no such key, so nothing changed.
bool CefDictionaryValue::Remove(const CefString& key) { return entries_.erase(key) != 0; }

CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  const ValueEntry* entry = Find(entries_, key);
  return entry ? engine::TypeOf(*entry) : VTYPE_INVALID;
}

bool CefDictionaryValue::GetBool(const CefString& key) const {
  return ReadAs<bool>(Find(entries_, key));
}
int CefDictionaryValue::GetInt(const CefString& key) const {
  return ReadAs<int>(Find(entries_, key));
}
double CefDictionaryValue::GetDouble(const CefString& key) const {
  return ReadAs<double>(Find(entries_, key));
}
CefString CefDictionaryValue::GetString(const CefString& key) const {
  return ReadAs<CefString>(Find(entries_, key));
}
CefRefPtr<CefBinaryValue> CefDictionaryValue::GetBinary(const CefString& key) const {
  return ReadAs<CefRefPtr<CefBinaryValue>>(Find(entries_, key));
}
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const {
  return ReadAs<CefRefPtr<CefDictionaryValue>>(Find(entries_, key));
}
CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const {
  return ReadAs<CefRefPtr<CefListValue>>(Find(entries_, key));
}

// Stores an empty entry and keeps the key, so it still counts in GetSize and GetKeys.
bool CefDictionaryValue::SetNull(const CefString& key) { return Store(entries_, key, ValueEntry{}); }
bool CefDictionaryValue::SetBool(const CefString& key, bool value) {
  return Store(entries_, key, MakeEntry(value));
}
bool CefDictionaryValue::SetInt(const CefString& key, int value) {
  return Store(entries_, key, MakeEntry(value));
}
bool CefDictionaryValue::SetDouble(const CefString& key, double value) {
  return Store(entries_, key, MakeEntry(value));
}
bool CefDictionaryValue::SetString(const CefString& key, const CefString& value) {
  return Store(entries_, key, MakeEntry(value));
}
bool CefDictionaryValue::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  // A refused null leaves the key's earlier entry in place.
  if (!value) return false;
  return Store(entries_, key, MakeEntry(std::move(value)));
}
bool CefDictionaryValue::SetDictionary(const CefString& key,
                                       CefRefPtr<CefDictionaryValue> value) {
  // Also catches a dictionary stored in itself, since Reaches counts its starting point. Null is
  // tested first because the value is dereferenced.
  if (!value || engine::Reaches(*value, this)) return false;
  return Store(entries_, key, MakeEntry(std::move(value)));
}
bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  if (!value || engine::Reaches(*value, this)) return false;
  return Store(entries_, key, MakeEntry(std::move(value)));
}
