#include "router/pending_query_table.h"

void PendingQueryTable::Add(std::int32_t browserId, std::int32_t contextId,
                            std::int32_t requestId, std::unique_ptr<PendingQuery> query) {
  browsers_[browserId].insert_or_assign(Key{contextId, requestId}, std::move(query));
}

PendingQueryTable::Found PendingQueryTable::Find(std::int32_t browserId, std::int32_t contextId,
                                                 std::int32_t requestId, bool alwaysRemove) {
  Found found;
  const auto browser = browsers_.find(browserId);
  if (browser == browsers_.end()) return found;
  Queries& queries = browser->second;
  const auto entry = queries.find(Key{contextId, requestId});
  if (entry == queries.end()) return found;

  found.query = entry->second.get();
  if (alwaysRemove || !found.query->persistent) {
    found.removed = std::move(entry->second);
    queries.erase(entry);
    if (queries.empty()) browsers_.erase(browser);
  }
  return found;
}

bool PendingQueryTable::Walk(Browsers::iterator browser, PendingQueryVisitor& visitor) {
  Queries& queries = browser->second;
  bool goOn = true;
  for (auto entry = queries.begin(); goOn && entry != queries.end();) {
    bool remove = false;
    goOn = visitor.Visit(browser->first, entry->first.first, entry->first.second, *entry->second,
                         remove);
    entry = remove ? queries.erase(entry) : std::next(entry);
  }
  if (queries.empty()) browsers_.erase(browser);
  return goOn;
}

void PendingQueryTable::ForEach(std::int32_t browserId, PendingQueryVisitor& visitor) {
  const auto browser = browsers_.find(browserId);
  if (browser != browsers_.end()) Walk(browser, visitor);
}

void PendingQueryTable::ForEachAll(PendingQueryVisitor& visitor) {
  for (auto browser = browsers_.begin(); browser != browsers_.end();) {
    const auto next = std::next(browser);
    if (!Walk(browser, visitor)) return;
    browser = next;
  }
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

bool PendingQueryTable::HasRequestId(std::int32_t requestId) const {
  for (const auto& [browserId, queries] : browsers_) {
    for (const auto& [key, query] : queries) {
      if (key.second == requestId) return true;
    }
  }
  return false;
}
