/*
 * Copies and searches trees of lists and dictionaries by mutual recursion: the container functions
 * walk the entries through ValueAccess and hand each one to CopyEntry or EntryReaches, which call
 * back for a nested container. Nothing records the containers already visited, so the trees must
 * be free of cycles.
 */
#include "engine/value_entry.h"

namespace engine {
namespace {

bool IsEmptyContainer(const EntryPtr& entry) {
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) return (*list)->GetSize() == 0;
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return (*dictionary)->GetSize() == 0;
  }
  return false;
}

bool EntryReaches(const EntryPtr& entry, const void* target) {
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) return Reaches(**list, target);
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return Reaches(**dictionary, target);
  }
  return false;
}

}  // namespace

CefRefPtr<CefListValue> CopyList(const CefListValue& source, bool excludeEmptyChildren) {
  CefRefPtr<CefListValue> copy = CefListValue::Create();
  ListEntries& entries = ValueAccess::Entries(*copy);
  const ListEntries& sourceEntries = ValueAccess::Entries(source);
  entries.reserve(sourceEntries.size());
  for (const EntryPtr& entry : sourceEntries) {
    // Empty children stay in a list even with excludeEmptyChildren, so indexes keep their meaning;
    // the flag is passed on for dictionaries nested deeper.
    entries.push_back(CopyEntry(entry, excludeEmptyChildren));
  }
  return copy;
}

CefRefPtr<CefDictionaryValue> CopyDictionary(const CefDictionaryValue& source,
                                             bool excludeEmptyChildren) {
  CefRefPtr<CefDictionaryValue> copy = CefDictionaryValue::Create();
  DictionaryEntries& entries = ValueAccess::Entries(*copy);
  for (const auto& [key, entry] : ValueAccess::Entries(source)) {
    EntryPtr entryCopy = CopyEntry(entry, excludeEmptyChildren);
    // Tested on the copy, not the source, so that emptiness spreads upwards: in {a: {b: {}}} b is
    // dropped, which leaves a empty, and a is dropped too.
    if (excludeEmptyChildren && IsEmptyContainer(entryCopy)) continue;
    entries.emplace_hint(entries.end(), key, std::move(entryCopy));
  }
  return copy;
}

EntryPtr CopyEntry(const EntryPtr& entry, bool excludeEmptyChildren) {
  if (!entry) return nullptr;
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) {
    return MakeEntry(CopyList(**list, excludeEmptyChildren));
  }
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return MakeEntry(CopyDictionary(**dictionary, excludeEmptyChildren));
  }
  if (auto* binary = ValueOf<CefRefPtr<CefBinaryValue>>(entry)) {
    return MakeEntry((*binary)->Copy());
  }
  // Only bool, int, double and string entries get here; copying the variant of a container would
  // share the object it refers to.
  return EntryPtr(new ValueEntry(*entry));
}

bool Reaches(const CefListValue& container, const void* target) {
  // Identity is by address, so an equal but separate container does not count.
  if (&container == target) return true;
  for (const EntryPtr& entry : ValueAccess::Entries(container)) {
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

}  // namespace engine
