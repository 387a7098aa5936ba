// The heap: the free memory between the zeroed data and the stack, handed
// out first-fit in blocks with a small header; freed blocks join their
// free neighbours as the next search passes them. The run needs a few KB
// of it (the answers, the script's text); running out ends the run with
// DOS's run-time error 203, as on a PC.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos/calls.hpp"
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

struct Block {
  std::uint16_t size;  // bytes, with this header
  std::uint16_t free;
};
constexpr std::uint16_t kAlign = 4;

std::uintptr_t heapStart() {
  return reinterpret_cast<std::uintptr_t>(__bss_end);
}
std::uintptr_t gTop = 0;  // the end of the blocks handed out so far
std::uint16_t gInUse = 0;

Block* blockAt(std::uintptr_t address) {
  return reinterpret_cast<Block*>(address);
}

void* allocate(std::size_t bytes) {
  if (gTop == 0) gTop = heapStart();
  if (bytes > 0x8000) return nullptr;
  const auto need =
      static_cast<std::uint16_t>((bytes + sizeof(Block) + kAlign - 1) & ~(kAlign - 1u));
  for (std::uintptr_t at = heapStart(); at < gTop; at += blockAt(at)->size) {
    Block* block = blockAt(at);
    if (!block->free) continue;
    // Free neighbours become one block.
    while (at + block->size < gTop && blockAt(at + block->size)->free)
      block->size = static_cast<std::uint16_t>(block->size + blockAt(at + block->size)->size);
    if (at + block->size == gTop) {
      // The last block: it may as well be given back to the top.
      gTop = at;
      break;
    }
    if (block->size < need) continue;
    if (block->size - need >= 16) {
      Block* rest = blockAt(at + need);
      rest->size = static_cast<std::uint16_t>(block->size - need);
      rest->free = 1;
      block->size = need;
    }
    block->free = 0;
    gInUse = static_cast<std::uint16_t>(gInUse + block->size);
    if (gInUse > callwright_heap_peak) callwright_heap_peak = gInUse;
    return block + 1;
  }
  if (gTop + need > kSegmentTop - stackBytes()) return nullptr;
  Block* block = blockAt(gTop);
  block->size = need;
  block->free = 0;
  gTop += need;
  gInUse = static_cast<std::uint16_t>(gInUse + need);
  if (gInUse > callwright_heap_peak) callwright_heap_peak = gInUse;
  return block + 1;
}

void release(void* pointer) {
  if (pointer == nullptr) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  block->free = 1;
  gInUse = static_cast<std::uint16_t>(gInUse - block->size);
}

}  // namespace

void* allocateOrEnd(std::size_t bytes) {
  void* pointer = allocate(bytes);
  if (pointer == nullptr)
    endProgram(203, "callwright: out of memory (DOS error 203, heap overflow).");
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
