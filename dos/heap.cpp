#include "dos/heap.hpp"

namespace callwright::dos {

namespace {

struct Block {
  std::uint16_t size;  // bytes, with this header
  std::uint16_t free;
};
constexpr std::uint16_t kAlign = 4;
// A block left over from a split is kept only where it can hold something.
constexpr std::uint16_t kSmallestRest = 16;

Block* blockAt(std::uintptr_t address) {
  return reinterpret_cast<Block*>(address);
}

}  // namespace

void Heap::give(std::uintptr_t start, std::uintptr_t end) {
  start_ = top_ = start;
  end_ = end;
}

void* Heap::allocate(std::size_t bytes) {
  if (bytes > 0x8000) return nullptr;
  const auto need =
      static_cast<std::uint16_t>((bytes + sizeof(Block) + kAlign - 1) & ~(kAlign - 1u));
  for (std::uintptr_t at = start_; at < top_; at += blockAt(at)->size) {
    Block* block = blockAt(at);
    if (!block->free) continue;
    // Free neighbours become one block.
    while (at + block->size < top_ && blockAt(at + block->size)->free)
      block->size = static_cast<std::uint16_t>(block->size + blockAt(at + block->size)->size);
    if (at + block->size == top_) {
      // The last block: it may as well be given back to the top.
      top_ = at;
      break;
    }
    if (block->size < need) continue;
    if (block->size - need >= kSmallestRest) {
      Block* rest = blockAt(at + need);
      rest->size = static_cast<std::uint16_t>(block->size - need);
      rest->free = 1;
      block->size = need;
    }
    block->free = 0;
    inUse_ = static_cast<std::uint16_t>(inUse_ + block->size);
    if (inUse_ > peak_) peak_ = inUse_;
    return block + 1;
  }
  if (top_ + need > end_) return nullptr;
  Block* block = blockAt(top_);
  block->size = need;
  block->free = 0;
  top_ += need;
  inUse_ = static_cast<std::uint16_t>(inUse_ + need);
  if (inUse_ > peak_) peak_ = inUse_;
  return block + 1;
}

void Heap::release(void* pointer) {
  if (pointer == nullptr) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  block->free = 1;
  inUse_ = static_cast<std::uint16_t>(inUse_ - block->size);
}

}  // namespace callwright::dos
