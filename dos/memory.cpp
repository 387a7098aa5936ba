// The heap: the free memory between the zeroed data and the stack, handed
// out by the heap's rule (heap.cpp). The run needs a few KB of it (the
// answers, the script's text); running out ends the run with DOS's
// run-time error 203, as on a PC.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos/calls.hpp"
#include "dos/heap.hpp"
#include "dos/runtime.hpp"

extern "C" {
extern char __bss_end[];
// The stack's size, from segment.ld: the symbol's address is its value.
extern char __stack_bytes[];
// The most the heap held at once, for bench/.
std::uint16_t callwright_heap_peak = 0;
}

namespace callwright::dos {

namespace {

constexpr std::uint32_t kSegmentTop = 0x10000;

// Room kept for the stack at the top of the segment.
std::uint32_t stackBytes() {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__stack_bytes));
}

std::uintptr_t heapStart() {
  return reinterpret_cast<std::uintptr_t>(__bss_end);
}

// Given its memory at the first allocation: no constructor runs before it.
constinit Heap gHeap;

void* allocate(std::size_t bytes) {
  if (!gHeap.given()) gHeap.give(heapStart(), kSegmentTop - stackBytes());
  void* pointer = gHeap.allocate(bytes);
  callwright_heap_peak = gHeap.peak();
  return pointer;
}

void release(void* pointer) {
  gHeap.release(pointer);
}

}  // namespace

void* allocateOrEnd(std::size_t bytes) {
  void* pointer = allocate(bytes);
  if (pointer == nullptr) outOfMemory();
  return pointer;
}

}  // namespace callwright::dos

void* operator new(std::size_t bytes) {
  return callwright::dos::allocateOrEnd(bytes);
}
void* operator new[](std::size_t bytes) {
  return callwright::dos::allocateOrEnd(bytes);
}
void operator delete(void* pointer) noexcept {
  callwright::dos::release(pointer);
}
void operator delete[](void* pointer) noexcept {
  callwright::dos::release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  callwright::dos::release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  callwright::dos::release(pointer);
}
