/*
 * Replaces the global operator new and delete for the whole program, keeping the bytes held, their
 * peak and a limit in three atomics. Allocation tests the limit and then adds the block's usable
 * size; Free subtracts the same measure, so the total balances.
 */
#include "counting_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace stress {
namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> limit{0};

// The block's whole size, as the heap gives it, so that what is counted is what it holds.
void* Counted(void* block) {
  if (!block) return nullptr;
  // The addition yields the new total in one atomic step, so `now` includes this block even when
  // threads race.
  const std::size_t now = inUse += malloc_usable_size(block);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`. With `now` at 150 and a peak that another thread has just
  // raised to 200, the loop stops and keeps 200.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return block;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  const std::size_t most = limit.load(std::memory_order_relaxed);
  // Uses the requested size, as the usable size is unknown before the block exists. With a limit
  // of 1000 and 900 held, 100 passes and 101 fails.
  if (most != 0 && inUse.load(std::memory_order_relaxed) + size > most) return nullptr;
  // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
  // requested.
  if (alignment <= alignof(std::max_align_t)) return Counted(std::malloc(size ? size : 1));
  // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become 128.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return Counted(std::aligned_alloc(alignment, rounded ? rounded : alignment));
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

void Free(void* block) {
  if (!block) return;
  // The size must be read before the block is freed.
  inUse -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

std::size_t HeapInUse() { return inUse; }
std::size_t HeapPeak() { return peak; }
void ResetHeapPeak() { peak = inUse.load(); }
void LimitHeap(std::size_t bytes) { limit = bytes; }

}  // namespace stress

using stress::AllocateOrThrow;
using stress::Free;

void* operator new(std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms skip AllocateOrThrow, so reaching the limit gives null here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return stress::Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return stress::Allocate(size, 0);
}
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
