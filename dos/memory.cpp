// The heap: the free memory between the zeroed data and the stack, handed
// out by the heap's rule (heap.cpp). The run needs a few KB of it (the
// answers, the script's text); running out ends the run with DOS's
// run-time error 203, as on a PC. So does a start with less memory than a
// run needs, before anything is drawn.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos/calls.hpp"
#include "dos/heap.hpp"
#include "dos/runtime.hpp"

extern "C" {
extern char __bss_end[];
// From segment.ld, each symbol's address its value: the stack's size, and
// the memory a run needs, in paragraphs from the PSP.
extern char __stack_bytes[];
extern char __memory_needed_paragraphs[];
// The most the heap held at once, for bench/, which finds it by its name
// in the linker's map: kept, and every store made, though the program
// never reads it (the link-time optimizer would drop it otherwise).
[[gnu::used]] volatile std::uint16_t callwright_heap_peak = 0;
// The paragraphs DOS gave, from the PSP, up to the whole segment: the
// start-up code sets it before the zeroed data is cleared, so it is not
// zeroed data itself.
constinit std::uint16_t callwright_memory_paragraphs = 0x1000;
[[noreturn]] void callwright_dos_short_of_memory();
}

namespace callwright::dos {

namespace {

// Room kept for the stack at the top of the memory.
std::uint32_t stackBytes() {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__stack_bytes));
}

// The end of the memory DOS gave, where the stack starts.
std::uint32_t memoryTop() {
  return static_cast<std::uint32_t>(callwright_memory_paragraphs) * 16;
}

std::uintptr_t heapStart() {
  return reinterpret_cast<std::uintptr_t>(__bss_end);
}

// Given its memory at the first allocation: no constructor runs before it.
constinit Heap gHeap;

void* allocate(std::size_t bytes) {
  if (!gHeap.given()) gHeap.give(heapStart(), memoryTop() - stackBytes());
  void* pointer = gHeap.allocate(bytes);
  callwright_heap_peak = gHeap.peak();
  return pointer;
}

void release(void* pointer) {
  gHeap.release(pointer);
}

// The paragraphs of the copy of the environment DOS made for the program,
// which came out of the same free memory: its memory block's size, in the
// block's header just below it.
std::uint16_t environmentParagraphs() {
  const std::uint16_t environment = *reinterpret_cast<const volatile std::uint16_t*>(0x2C);
  if (environment == 0) return 0;
  const auto header = static_cast<std::uint16_t>(environment - 1);
  std::uint16_t paragraphs;
  asm volatile(
      "pushw %%es\n\t"
      "movw %1, %%es\n\t"
      "movw %%es:3, %0\n\t"
      "popw %%es"
      : "=r"(paragraphs)
      : "r"(header)
      : "memory");
  return paragraphs;
}

}  // namespace

void* allocateOrEnd(std::size_t bytes) {
  void* pointer = allocate(bytes);
  if (pointer == nullptr) outOfMemory();
  return pointer;
}

}  // namespace callwright::dos

// Too little memory for a run, in the free conventional memory that DOS
// counts (MEM's figure): the program's block and its environment's, with
// their headers.
void callwright_dos_short_of_memory() {
  const std::uint32_t blocks = 2u + callwright::dos::environmentParagraphs();
  const auto needed = static_cast<std::uint32_t>(
      (blocks + reinterpret_cast<std::uintptr_t>(__memory_needed_paragraphs)) * 16);
  callwright::dos::tooLittleMemory((blocks + callwright_memory_paragraphs) * 16, needed);
}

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
