#include <algorithm>
#include <utility>

#include "standin/core/value_entry.h"

using engine::ReadAs;
using engine::ValueEntry;

namespace {

const ValueEntry* At(const engine::ListEntries& entries, std::size_t index) {
  return index < entries.size() ? &entries[index] : nullptr;
}

// A setter past the end grows the list with nulls. Lists are mostly filled one index after the
// next, so the first growth makes room for a few entries rather than reallocating for each.
// The value goes straight into its entry.
template <class T>
bool Store(engine::ListEntries& entries, std::size_t index, T value) {
  constexpr std::size_t kFirstRoom = 8;
  if (index >= entries.max_size()) return false;
  if (index >= entries.size()) {
    if (entries.capacity() == 0) entries.reserve(std::max(index + 1, kFirstRoom));
    entries.resize(index + 1);
  }
  entries[index].value = std::move(value);
  return true;
}

}  // namespace

CefListValue::CefListValue() = default;
CefListValue::~CefListValue() = default;

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue(); }

CefRefPtr<CefListValue> CefListValue::Copy() const {
  return engine::CopyList(*this, false);
}

bool CefListValue::SetSize(std::size_t size) {
  if (size > entries_.max_size()) return false;
  entries_.resize(size);
  return true;
}

std::size_t CefListValue::GetSize() const { return entries_.size(); }

bool CefListValue::Clear() {
  entries_.clear();
  return true;
}

bool CefListValue::Remove(std::size_t index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType CefListValue::GetType(std::size_t index) const {
  const ValueEntry* entry = At(entries_, index);
  return entry ? engine::TypeOf(*entry) : VTYPE_INVALID;
}

bool CefListValue::GetBool(std::size_t index) const { return ReadAs<bool>(At(entries_, index)); }
int CefListValue::GetInt(std::size_t index) const { return ReadAs<int>(At(entries_, index)); }
double CefListValue::GetDouble(std::size_t index) const {
  return ReadAs<double>(At(entries_, index));
}
CefString CefListValue::GetString(std::size_t index) const {
  return ReadAs<CefString>(At(entries_, index));
}
CefRefPtr<CefBinaryValue> CefListValue::GetBinary(std::size_t index) const {
  return ReadAs<CefRefPtr<CefBinaryValue>>(At(entries_, index));
}
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(std::size_t index) const {
  return ReadAs<CefRefPtr<CefDictionaryValue>>(At(entries_, index));
}
CefRefPtr<CefListValue> CefListValue::GetList(std::size_t index) const {
  return ReadAs<CefRefPtr<CefListValue>>(At(entries_, index));
}

bool CefListValue::SetNull(std::size_t index) { return Store(entries_, index, std::monostate{}); }
bool CefListValue::SetBool(std::size_t index, bool value) {
  return Store(entries_, index, value);
}
bool CefListValue::SetInt(std::size_t index, int value) {
  return Store(entries_, index, value);
}
bool CefListValue::SetDouble(std::size_t index, double value) {
  return Store(entries_, index, value);
}
bool CefListValue::SetString(std::size_t index, CefString value) {
  return Store(entries_, index, std::move(value));
}
bool CefListValue::SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  return Store(entries_, index, std::move(value));
}
bool CefListValue::SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) {
  if (!value || engine::Reaches(*value, this)) return false;
  return Store(entries_, index, std::move(value));
}
bool CefListValue::SetList(std::size_t index, CefRefPtr<CefListValue> value) {
  if (!value || engine::Reaches(*value, this)) return false;
  return Store(entries_, index, std::move(value));
}
