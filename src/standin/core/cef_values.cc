// The stand-in's values: lists, dictionaries and binaries (standin/core/value_storage.h).
#include <algorithm>
#include <cstring>
#include <utility>

#include "standin/core/value_storage.h"

// Copies the bytes into a vector of the new value, so the caller may reuse or free its buffer
// afterwards.
CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Null data gives an empty value whatever size was passed; otherwise the range below would run
  // from null to null plus size.
  if (!bytes) size = 0;
  return new engine::BinaryValueImpl(std::vector<std::uint8_t>(bytes, bytes + size));
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new engine::DictionaryValueImpl();
}

CefRefPtr<CefListValue> CefListValue::Create() { return new engine::ListValueImpl(); }

namespace engine {
namespace {

// Only lists and dictionaries can count as empty here. A binary of no bytes, an empty string or a
// null entry gives false, so CopyDictionary keeps it.
bool IsEmptyContainer(const ValueEntry& entry) {
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) return (*list)->GetSize() == 0;
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return (*dictionary)->GetSize() == 0;
  }
  return false;
}

// One step of the search that Reaches makes: it descends into lists and dictionaries, the kinds of
// entry that can hold others, and ends at anything else.
bool EntryReaches(const ValueEntry& entry, const void* target) {
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) return Reaches(**list, target);
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return Reaches(**dictionary, target);
  }
  return false;
}

// Null stands for an index past the end, which lets the getters share one path for it. The pointer
// is into the vector, so it must not be kept across a call that grows or shrinks the list.
const ValueEntry* At(const ListEntries& entries, std::size_t index) {
  return index < entries.size() ? &entries[index] : nullptr;
}

// A setter past the end grows the list with nulls. Lists are mostly filled one index after the
// next, so the first growth makes room for a few entries rather than reallocating for each.
// The value goes straight into its entry.
template <class T>
bool Store(ListEntries& entries, std::size_t index, T value) {
  constexpr std::size_t kFirstRoom = 8;
  // Comes before the arithmetic below: it keeps index + 1 from wrapping to 0 and resize from being
  // asked for more than a vector can hold.
  if (index >= entries.max_size()) return false;
  if (index >= entries.size()) {
    // On a list without storage, index 2 reserves 8 entries and index 20 reserves 21. Later growth
    // is left to the vector.
    if (entries.capacity() == 0) entries.reserve(std::max(index + 1, kFirstRoom));
    entries.resize(index + 1);
  }
  entries[index].value = std::move(value);
  return true;
}

const ValueEntry* Find(const DictionaryEntries& entries, const CefString& key) {
  auto found = entries.find(key);
  return found != entries.end() ? &found->second : nullptr;
}

// A key that exists has its entry replaced, whatever type it held, so this cannot fail for a
// duplicate and the result is true in either case.
bool Store(DictionaryEntries& entries, const CefString& key, ValueEntry entry) {
  entries.insert_or_assign(key, std::move(entry));
  return true;
}

}  // namespace

// An empty child stays in the copied list even with excludeEmptyChildren, so every entry keeps its
// index. The flag is only handed down, where it takes effect in dictionaries nested below.
CefRefPtr<CefListValue> CopyList(const CefListValue& source, bool excludeEmptyChildren) {
  CefRefPtr<CefListValue> copy = CefListValue::Create();
  ListEntries& entries = ValueAccess::Entries(*copy);
  const ListEntries& sourceEntries = ValueAccess::Entries(source);
  entries.reserve(sourceEntries.size());
  for (const ValueEntry& entry : sourceEntries) {
    entries.push_back(CopyEntry(entry, excludeEmptyChildren));
  }
  return copy;
}

CefRefPtr<CefDictionaryValue> CopyDictionary(const CefDictionaryValue& source,
                                             bool excludeEmptyChildren) {
  CefRefPtr<CefDictionaryValue> copy = CefDictionaryValue::Create();
  DictionaryEntries& entries = ValueAccess::Entries(*copy);
  for (const auto& [key, entry] : ValueAccess::Entries(source)) {
    // Copied first and tested afterwards, because dropping children can leave the copy empty where
    // the source was not. With the flag set, {a: {b: {}}} loses b, then a is empty too and is
    // dropped, and the result has no keys.
    ValueEntry entryCopy = CopyEntry(entry, excludeEmptyChildren);
    if (excludeEmptyChildren && IsEmptyContainer(entryCopy)) continue;
    // Keys come in the source map's own order, so the end is the natural place for the next one.
    // The hint affects speed, not the result.
    entries.emplace_hint(entries.end(), key, std::move(entryCopy));
  }
  return copy;
}

// Recurses together with CopyList and CopyDictionary, so nested lists, dictionaries and binaries
// all become objects of the copy's own.
ValueEntry CopyEntry(const ValueEntry& entry, bool excludeEmptyChildren) {
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) {
    return MakeEntry(CopyList(**list, excludeEmptyChildren));
  }
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return MakeEntry(CopyDictionary(**dictionary, excludeEmptyChildren));
  }
  if (auto* binary = ValueOf<CefRefPtr<CefBinaryValue>>(entry)) {
    return MakeEntry((*binary)->Copy());
  }
  // What is left holds no shared object, so copying the entry itself is enough.
  return entry;
}

// Depth-first search for `target` by address, not by equal content, with the container itself
// counting as reached. It keeps no record of visited containers: it ends because the setters
// refuse a value that would close a cycle.
bool Reaches(const CefListValue& container, const void* target) {
  if (&container == target) return true;
  for (const ValueEntry& entry : ValueAccess::Entries(container)) {
    if (EntryReaches(entry, target)) return true;
  }
  return false;
}

bool Reaches(const CefDictionaryValue& container, const void* target) {
  if (&container == target) return true;
  for (const auto& [key, entry] : ValueAccess::Entries(container)) {
    if (EntryReaches(entry, target)) return true;
  }
  return false;
}

std::size_t BinaryValueImpl::GetData(void* buffer, std::size_t size, std::size_t offset) const {
  // An offset at or past the end is turned away first, so the subtraction below cannot wrap
  // around.
  if (!buffer || offset >= bytes_.size()) return 0;
  // Copies what is left when the buffer is larger: with 10 bytes stored, offset 6 and size 8,
  // count is 4.
  const std::size_t count = std::min(size, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

CefRefPtr<CefBinaryValue> BinaryValueImpl::Copy() const { return new BinaryValueImpl(bytes_); }

CefRefPtr<CefDictionaryValue> DictionaryValueImpl::Copy(bool excludeEmptyChildren) const {
  return CopyDictionary(*this, excludeEmptyChildren);
}

bool DictionaryValueImpl::Clear() {
  entries_.clear();
  return true;
}

bool DictionaryValueImpl::HasKey(const CefString& key) const { return entries_.count(key) != 0; }

bool DictionaryValueImpl::GetKeys(std::vector<CefString>& keys) const {
  keys.clear();
  keys.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return true;
}

bool DictionaryValueImpl::Remove(const CefString& key) { return entries_.erase(key) != 0; }

// Tells a missing key, VTYPE_INVALID, from a key whose entry exists, which reports the type of
// what it holds.
CefValueType DictionaryValueImpl::GetType(const CefString& key) const {
  const ValueEntry* entry = Find(entries_, key);
  return entry ? TypeOf(*entry) : VTYPE_INVALID;
}

bool DictionaryValueImpl::GetBool(const CefString& key) const {
  // A missing key reaches ReadAs as a null pointer, so ReadAs decides what the caller gets for it,
  // here and in the getters below.
  return ReadAs<bool>(Find(entries_, key));
}
int DictionaryValueImpl::GetInt(const CefString& key) const {
  return ReadAs<int>(Find(entries_, key));
}
double DictionaryValueImpl::GetDouble(const CefString& key) const {
  return ReadAs<double>(Find(entries_, key));
}
CefString DictionaryValueImpl::GetString(const CefString& key) const {
  return ReadAs<CefString>(Find(entries_, key));
}
CefRefPtr<CefBinaryValue> DictionaryValueImpl::GetBinary(const CefString& key) const {
  return ReadAs<CefRefPtr<CefBinaryValue>>(Find(entries_, key));
}
CefRefPtr<CefDictionaryValue> DictionaryValueImpl::GetDictionary(const CefString& key) const {
  return ReadAs<CefRefPtr<CefDictionaryValue>>(Find(entries_, key));
}
CefRefPtr<CefListValue> DictionaryValueImpl::GetList(const CefString& key) const {
  return ReadAs<CefRefPtr<CefListValue>>(Find(entries_, key));
}

// The key stays, holding a null entry: HasKey is still true afterwards, unlike after Remove.
bool DictionaryValueImpl::SetNull(const CefString& key) {
  return Store(entries_, key, ValueEntry{});
}
bool DictionaryValueImpl::SetBool(const CefString& key, bool value) {
  return Store(entries_, key, MakeEntry(value));
}
bool DictionaryValueImpl::SetInt(const CefString& key, int value) {
  return Store(entries_, key, MakeEntry(value));
}
bool DictionaryValueImpl::SetDouble(const CefString& key, double value) {
  return Store(entries_, key, MakeEntry(value));
}
bool DictionaryValueImpl::SetString(const CefString& key, const CefString& value) {
  return Store(entries_, key, MakeEntry(value));
}
bool DictionaryValueImpl::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  return Store(entries_, key, MakeEntry(std::move(value)));
}
bool DictionaryValueImpl::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  // The null test must come first, since the search dereferences the value. A value that is this
  // dictionary or holds it at any depth is refused: if A holds B, then storing A in B returns
  // false. Such a cycle would make copying and Reaches recurse without end, and its references
  // would keep each other alive.
  if (!value || Reaches(*value, this)) return false;
  return Store(entries_, key, MakeEntry(std::move(value)));
}
bool DictionaryValueImpl::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  if (!value || Reaches(*value, this)) return false;
  return Store(entries_, key, MakeEntry(std::move(value)));
}

// Passes false, so empty dictionaries and lists survive at every depth.
CefRefPtr<CefListValue> ListValueImpl::Copy() const { return CopyList(*this, false); }

// Shrinking drops the entries at the end, and growing adds null ones.
bool ListValueImpl::SetSize(std::size_t size) {
  if (size > entries_.max_size()) return false;
  entries_.resize(size);
  return true;
}

bool ListValueImpl::Clear() {
  entries_.clear();
  return true;
}

bool ListValueImpl::Remove(std::size_t index) {
  if (index >= entries_.size()) return false;
  // Later entries move down by one, so a caller that removes several by index should go from the
  // highest to the lowest.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType ListValueImpl::GetType(std::size_t index) const {
  const ValueEntry* entry = At(entries_, index);
  return entry ? TypeOf(*entry) : VTYPE_INVALID;
}

bool ListValueImpl::GetBool(std::size_t index) const { return ReadAs<bool>(At(entries_, index)); }
int ListValueImpl::GetInt(std::size_t index) const { return ReadAs<int>(At(entries_, index)); }
double ListValueImpl::GetDouble(std::size_t index) const {
  return ReadAs<double>(At(entries_, index));
}
CefString ListValueImpl::GetString(std::size_t index) const {
  return ReadAs<CefString>(At(entries_, index));
}
CefRefPtr<CefBinaryValue> ListValueImpl::GetBinary(std::size_t index) const {
  return ReadAs<CefRefPtr<CefBinaryValue>>(At(entries_, index));
}
CefRefPtr<CefDictionaryValue> ListValueImpl::GetDictionary(std::size_t index) const {
  return ReadAs<CefRefPtr<CefDictionaryValue>>(At(entries_, index));
}
CefRefPtr<CefListValue> ListValueImpl::GetList(std::size_t index) const {
  return ReadAs<CefRefPtr<CefListValue>>(At(entries_, index));
}

// Like the other setters, this grows the list when needed: index 4 on an empty list leaves five
// null entries.
bool ListValueImpl::SetNull(std::size_t index) { return Store(entries_, index, std::monostate{}); }
bool ListValueImpl::SetBool(std::size_t index, bool value) { return Store(entries_, index, value); }
bool ListValueImpl::SetInt(std::size_t index, int value) { return Store(entries_, index, value); }
bool ListValueImpl::SetDouble(std::size_t index, double value) {
  return Store(entries_, index, value);
}
bool ListValueImpl::SetString(std::size_t index, CefString value) {
  return Store(entries_, index, std::move(value));
}
bool ListValueImpl::SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  return Store(entries_, index, std::move(value));
}
bool ListValueImpl::SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) {
  // Refused before Store, so a null value or one that would close a cycle does not grow the list
  // either.
  if (!value || Reaches(*value, this)) return false;
  return Store(entries_, index, std::move(value));
}
bool ListValueImpl::SetList(std::size_t index, CefRefPtr<CefListValue> value) {
  if (!value || Reaches(*value, this)) return false;
  return Store(entries_, index, std::move(value));
}

}  // namespace engine
