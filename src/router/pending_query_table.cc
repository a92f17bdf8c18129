/*
 * Keeps the pending queries in a two-level map, from browser id to that browser's own map of
 * queries. Remove and RemoveUnlessPersistent share FindAndRemoveIf and differ only in the test
 * that decides whether a found entry leaves. An inner map that becomes empty through a removal is
 * erased at once, which is what lets IsEmpty look at the outer map alone.
 */
#include "router/pending_query_table.h"

template <class Leaves>
PendingQueryTable::Found PendingQueryTable::FindAndRemoveIf(std::int32_t browserId,
                                                            std::int32_t contextId,
                                                            std::int32_t requestId, Leaves leaves) {
  Found found;
  const auto browser = browsers_.find(browserId);
  if (browser == browsers_.end()) return found;
  Queries& queries = browser->second;
  const auto entry = queries.find(Key{contextId, requestId});
  if (entry == queries.end()) return found;

  // Taken before the move below, which empties the entry's pointer but leaves the record at the
  // same address. If the entry stays, the table still owns the record, and this pointer is good
  // only until the entry is removed or replaced.
  found.query = entry->second.get();
  if (leaves(*found.query)) {
    found.removed = std::move(entry->second);
    queries.erase(entry);
    // `queries` refers into the element erased here, so it must not be used afterwards.
    if (queries.empty()) browsers_.erase(browser);
  }
  return found;
}

void PendingQueryTable::Add(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                            std::unique_ptr<PendingQuery> query) {
  // operator[] creates the browser's map at its first query.
  browsers_[browserId].insert_or_assign(Key{contextId, requestId}, std::move(query));
}

std::unique_ptr<PendingQuery> PendingQueryTable::Remove(std::int32_t browserId,
                                                        std::int32_t contextId,
                                                        std::int32_t requestId) {
  return FindAndRemoveIf(browserId, contextId, requestId, [](const PendingQuery&) { return true; })
      .removed;
}

PendingQueryTable::Found PendingQueryTable::RemoveUnlessPersistent(std::int32_t browserId,
                                                                   std::int32_t contextId,
                                                                   std::int32_t requestId) {
  return FindAndRemoveIf(browserId, contextId, requestId,
                         [](const PendingQuery& query) { return !query.persistent; });
}

std::size_t PendingQueryTable::Count(std::int32_t browserId) const {
  const auto browser = browsers_.find(browserId);
  return browser == browsers_.end() ? 0 : browser->second.size();
}

std::size_t PendingQueryTable::Count() const {
  std::size_t count = 0;
  for (const auto& [browserId, queries] : browsers_) count += queries.size();
  return count;
}

// The inner maps are sorted by context id first, so a request id alone cannot be looked up and
// each key has to be compared.
bool PendingQueryTable::HasRequestId(std::int32_t requestId) const {
  for (const auto& [browserId, queries] : browsers_) {
    for (const auto& [key, query] : queries) {
      if (key.second == requestId) return true;
    }
  }
  return false;
}
