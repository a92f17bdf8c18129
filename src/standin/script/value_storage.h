// Storage of script values dropped on the script thread, for the next ones made there: values
// come and go by the thousand, and the general allocator costs more than the rest of making
// one. Every block has the size of a value. Kept blocks are poisoned, so that a sanitized
// build still reports a value used after it went. For the script thread only.
#pragma once

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
// A compiler without the sanitizers' headers (the Windows cross compiler) builds nothing
// sanitized, so there is nothing to poison.
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include <cstddef>
#include <new>

namespace script {

class ValueStorage {
 public:
  ValueStorage() = default;
  ~ValueStorage();
  ValueStorage(const ValueStorage&) = delete;
  ValueStorage& operator=(const ValueStorage&) = delete;

  // A kept block, or null when none is.
  void* Take(std::size_t size) {
    if (!kept_) return nullptr;
    KeptBlock* block = kept_;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    kept_ = block->next;
    --keptCount_;
    return block;
  }
  // False when the block is too small to keep or enough are kept.
  bool Keep(void* block, std::size_t size) {
    if (keptCount_ == kMostKept || size < sizeof(KeptBlock)) return false;
    kept_ = new (block) KeptBlock{kept_};
    ++keptCount_;
    ASAN_POISON_MEMORY_REGION(block, size);
    return true;
  }

 private:
  struct KeptBlock {
    KeptBlock* next;
  };
  static constexpr std::size_t kMostKept = 256;
  KeptBlock* kept_ = nullptr;
  std::size_t keptCount_ = 0;
};

}  // namespace script
