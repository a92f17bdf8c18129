#include "standin/script/value_storage.h"

#include <sanitizer/asan_interface.h>

#include <new>
#include <utility>

namespace headless {

ValueStorage::~ValueStorage() {
  while (kept_) {
    ASAN_UNPOISON_MEMORY_REGION(kept_, sizeof(KeptBlock));
    ::operator delete(std::exchange(kept_, kept_->next));
  }
}

void* ValueStorage::Take(std::size_t size) {
  if (!kept_) return nullptr;
  KeptBlock* block = kept_;
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  kept_ = block->next;
  --keptCount_;
  return block;
}

bool ValueStorage::Keep(void* block, std::size_t size) {
  if (keptCount_ == kMostKept || size < sizeof(KeptBlock)) return false;
  kept_ = new (block) KeptBlock{kept_};
  ++keptCount_;
  ASAN_POISON_MEMORY_REGION(block, size);
  return true;
}

}  // namespace headless
