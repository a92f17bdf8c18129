/*
 * Copies nested lists and dictionaries in depth and searches them for a given container. CopyEntry
 * chooses the copier by the stored type, and the list and dictionary copiers call it again for
 * their entries, so the recursion runs down to the leaves. The search descends the same way
 * through EntryReaches. Neither direction records which containers it has visited, so both rely on
 * values without cycles.
 */
#include "standin/core/value_entry.h"

namespace engine {
namespace {

// Scalars, strings, binaries and null entries give false, so the pruning in CopyDictionary leaves
// them in place even when they hold nothing.
bool IsEmptyContainer(const ValueEntry& entry) {
  if (auto* list = ValueOf<CefRefPtr<CefListValue>>(entry)) return (*list)->GetSize() == 0;
  if (auto* dictionary = ValueOf<CefRefPtr<CefDictionaryValue>>(entry)) {
    return (*dictionary)->GetSize() == 0;
  }
  return false;
}

bool EntryReaches(const ValueEntry& entry, const void* target) {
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
  for (const ValueEntry& entry : sourceEntries) {
    // A list keeps its empty children whatever the flag says, so indexes stay the same: [{}, 1]
    // still has two entries. The flag is passed on for dictionaries further down.
    entries.push_back(CopyEntry(entry, excludeEmptyChildren));
  }
  return copy;
}

CefRefPtr<CefDictionaryValue> CopyDictionary(const CefDictionaryValue& source,
                                             bool excludeEmptyChildren) {
  CefRefPtr<CefDictionaryValue> copy = CefDictionaryValue::Create();
  DictionaryEntries& entries = ValueAccess::Entries(*copy);
  for (const auto& [key, entry] : ValueAccess::Entries(source)) {
    ValueEntry entryCopy = CopyEntry(entry, excludeEmptyChildren);
    // The test looks at the copy, not the source, so pruning works from the bottom up: in {a: {b:
    // {}}} b is dropped first, which leaves the copy of a empty, and a goes too.
    if (excludeEmptyChildren && IsEmptyContainer(entryCopy)) continue;
    // The source map is walked in key order, so the end is the right hint and no search is needed
    // per key.
    entries.emplace_hint(entries.end(), key, std::move(entryCopy));
  }
  return copy;
}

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
  return entry;
}

bool Reaches(const CefListValue& container, const void* target) {
  // Identity is by address, and a container counts as reaching itself. The target has to be the
  // address of the interface object, as no pointer adjustment happens through void.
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

}  // namespace engine
