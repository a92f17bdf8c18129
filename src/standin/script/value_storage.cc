/*
 * Frees the blocks still kept, unpoisoning each one before its link is read.
 */
#include "standin/script/value_storage.h"

#include <utility>

namespace script {

ValueStorage::~ValueStorage() {
  while (kept_) {
    ASAN_UNPOISON_MEMORY_REGION(kept_, sizeof(KeptBlock));
    ::operator delete(std::exchange(kept_, kept_->next));
  }
}

}  // namespace script
