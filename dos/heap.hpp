// The heap's rule, apart from where its memory is: first fit over blocks
// with a small header in one stretch of memory below 64 KB, free
// neighbours joined as a search passes them, a free last block given back
// to the top. The DOS runtime (memory.cpp) runs it between the zeroed data
// and the stack; the tests run it over a buffer of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace callwright::dos {

class Heap {
 public:
  // Empty until given its stretch, so that it needs no constructor to run.
  constexpr Heap() = default;
  void give(std::uintptr_t start, std::uintptr_t end);
  bool given() const { return start_ != 0; }
  // A block of at least `bytes`, aligned to 4, or nullptr where none fits.
  void* allocate(std::size_t bytes);
  void release(void* pointer);
  // Bytes in blocks handed out now, headers included, and the most at once.
  std::uint16_t inUse() const { return inUse_; }
  std::uint16_t peak() const { return peak_; }

 private:
  std::uintptr_t start_ = 0;
  std::uintptr_t end_ = 0;
  std::uintptr_t top_ = 0;  // the end of the blocks made so far
  std::uint16_t inUse_ = 0;
  std::uint16_t peak_ = 0;
};

}  // namespace callwright::dos
