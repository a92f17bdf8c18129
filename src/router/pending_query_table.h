// Every pending query of a router, by browser id and then by (context id, request id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "router/pending_query.h"

// Walks the table. `remove` is false on entry; set it to have the entry erased (and its record
// deleted) after the visit. Return false to stop the walk. A visitor must not change the table.
class PendingQueryVisitor {
 public:
  virtual ~PendingQueryVisitor() = default;
  virtual bool Visit(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                     PendingQuery& query, bool& remove) = 0;
};

class PendingQueryTable {
 public:
  // What Find gives: the record or nothing, and the record itself when it left the table.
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
  // The entry leaves the table when `alwaysRemove` is set or the query is not persistent.
  Found Find(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
             bool alwaysRemove);
  // One browser's entries in key order.
  void ForEach(std::int32_t browserId, PendingQueryVisitor& visitor);
  // Every browser's entries, in ascending browser id; a stop ends the whole walk.
  void ForEachAll(PendingQueryVisitor& visitor);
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

  // Visits one browser's entries; false when the visitor stopped the walk. Leaves the
  // browser's entry out of the table once its queries are gone.
  bool Walk(Browsers::iterator browser, PendingQueryVisitor& visitor);

  // A browser is listed only while it has at least one entry.
  Browsers browsers_;
};
