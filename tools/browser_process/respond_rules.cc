/*
 * Stores answers by request text, with a separate slot for the catch-all, which is used only when
 * the exact lookup finds nothing.
 */
#include "browser_process/respond_rules.h"

namespace browser_process {

void RespondRules::Add(const CefString& request, QueryAnswer answer) {
  if (request.ToString16() == kAnyRequest) {
    any_ = std::move(answer);
  } else {
    exact_.insert_or_assign(request.ToString16(), std::move(answer));
  }
}

// The result points into the stored rules, so a later Add can change it.
const QueryAnswer* RespondRules::Match(const CefString& request) const {
  const auto found = exact_.find(request.ToString16());
  if (found != exact_.end()) return &found->second;
  return any_ ? &*any_ : nullptr;
}

}  // namespace browser_process
