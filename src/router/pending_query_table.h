// Every pending query of a router, by browser id and then by (context id, request id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/cef_base.h"
#include "engine/cef_v8.h"

// One query that still waits for the browser process's answer.
struct PendingQuery {
  // Stays registered after a success answer, so it can be answered any number of times.
  bool persistent = false;
  // The page's "onSuccess" and "onFailure" functions; either may be empty. Deleting the record
  // releases them without calling them.
  CefRefPtr<CefV8Value> successCallback;
  CefRefPtr<CefV8Value> failureCallback;
};

// The predicates of RemoveIf and CountIf are called as
// `predicate(std::int32_t contextId, std::int32_t requestId, const PendingQuery& query)`, on
// each entry in (context id, request id) order; they must not change the table.
class PendingQueryTable {
 public:
  // What RemoveUnlessPersistent gives: the record or nothing, and the record itself when it
  // left the table.
  struct Found {
    PendingQuery* query = nullptr;
    std::unique_ptr<PendingQuery> removed;  // set when the entry was removed; `query` points here
    explicit operator bool() const { return query != nullptr; }
  };

  PendingQueryTable() = default;
  PendingQueryTable(const PendingQueryTable&) = delete;
  PendingQueryTable& operator=(const PendingQueryTable&) = delete;

  // One entry per key: a record added under a key in use replaces the record there.
  void Add(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
           std::unique_ptr<PendingQuery> query);
  // Takes the entry out of the table; empty when there is none.
  std::unique_ptr<PendingQuery> Remove(std::int32_t browserId, std::int32_t contextId,
                                       std::int32_t requestId);
  // Finds the entry; one that is not persistent leaves the table as with Remove.
  Found RemoveUnlessPersistent(std::int32_t browserId, std::int32_t contextId,
                               std::int32_t requestId);

  // Removes the entries of one browser for which the predicate is true; gives how many went.
  template <class Predicate>
  std::size_t RemoveIf(std::int32_t browserId, Predicate&& predicate);
  // The entries of one browser, or of every browser, for which the predicate is true.
  template <class Predicate>
  std::size_t CountIf(std::int32_t browserId, Predicate&& predicate) const;
  template <class Predicate>
  std::size_t CountIf(Predicate&& predicate) const;

  std::size_t Count(std::int32_t browserId) const;
  std::size_t Count() const;
  bool IsEmpty() const { return browsers_.empty(); }
  // Whether any entry of any browser has this request id. Walks the whole table.
  bool HasRequestId(std::int32_t requestId) const;
  void Clear() { browsers_.clear(); }

 private:
  using Key = std::pair<std::int32_t, std::int32_t>;  // (context id, request id)
  using Queries = std::map<Key, std::unique_ptr<PendingQuery>>;
  using Browsers = std::map<std::int32_t, Queries>;

  // Finds the entry and takes it out of the table when `leaves(query)` is true.
  template <class Leaves>
  Found FindAndRemoveIf(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                        Leaves leaves);
  template <class Predicate>
  static std::size_t CountIn(const Queries& queries, Predicate& predicate);

  // A browser is listed only while it has at least one entry.
  Browsers browsers_;
};

template <class Predicate>
std::size_t PendingQueryTable::RemoveIf(std::int32_t browserId, Predicate&& predicate) {
  const auto browser = browsers_.find(browserId);
  if (browser == browsers_.end()) return 0;
  Queries& queries = browser->second;
  const std::size_t removed = std::erase_if(queries, [&predicate](const auto& entry) {
    return predicate(entry.first.first, entry.first.second,
                     static_cast<const PendingQuery&>(*entry.second));
  });
  if (queries.empty()) browsers_.erase(browser);
  return removed;
}

template <class Predicate>
std::size_t PendingQueryTable::CountIf(std::int32_t browserId, Predicate&& predicate) const {
  const auto browser = browsers_.find(browserId);
  return browser == browsers_.end() ? 0 : CountIn(browser->second, predicate);
}

template <class Predicate>
std::size_t PendingQueryTable::CountIf(Predicate&& predicate) const {
  std::size_t count = 0;
  for (const auto& [browserId, queries] : browsers_) count += CountIn(queries, predicate);
  return count;
}

template <class Predicate>
std::size_t PendingQueryTable::CountIn(const Queries& queries, Predicate& predicate) {
  std::size_t count = 0;
  for (const auto& [key, query] : queries) {
    if (predicate(key.first, key.second, static_cast<const PendingQuery&>(*query))) ++count;
  }
  return count;
}
