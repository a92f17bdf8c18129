// What the heap holds for this program, counted by the global operator new and delete that
// counting_heap.cc puts in place of the standard ones, and a limit that makes operator new fail
// as it does when memory runs out.
#pragma once

#include <cstddef>

namespace stress {

// The bytes that operator new holds now.
std::size_t HeapInUse();
// The most it held since the last ResetHeapPeak.
std::size_t HeapPeak();
void ResetHeapPeak();
// Past `bytes` held, operator new throws std::bad_alloc; 0 lifts the limit.
void LimitHeap(std::size_t bytes);

}  // namespace stress
