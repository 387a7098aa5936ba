// The DOS runtime's heap rule, over a buffer of the test's own: what a run
// that allocates and frees as the program does relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dos/heap.hpp"

namespace callwright::dos {
namespace {

// A heap of `bytes` in a buffer of its own.
struct TestHeap {
  explicit TestHeap(std::size_t bytes) : memory(bytes / 4 + 1) {
    const auto start = reinterpret_cast<std::uintptr_t>(memory.data());
    heap.give(start, start + bytes);
  }
  std::vector<std::uint32_t> memory;  // aligned to 4, as the blocks are
  Heap heap;
};

// Two freed neighbours make room for one block larger than either; without
// joining them, a heap this small would have none to give.
TEST(DosHeap, FreedNeighboursMakeOneBlock) {
  TestHeap t(3000);
  void* a = t.heap.allocate(1000);
  void* b = t.heap.allocate(1000);
  void* c = t.heap.allocate(500);
  ASSERT_TRUE(a && b && c);
  t.heap.release(a);
  t.heap.release(b);
  void* both = t.heap.allocate(1900);
  EXPECT_EQ(both, a);
  EXPECT_EQ(t.heap.allocate(1000), nullptr);  // nothing else is that large
}

// A free block at the end goes back to the top, where a larger block can
// then be made.
TEST(DosHeap, AFreeLastBlockGoesBackToTheTop) {
  TestHeap t(2100);
  void* a = t.heap.allocate(500);
  void* b = t.heap.allocate(1000);
  t.heap.release(b);
  void* larger = t.heap.allocate(1500);
  EXPECT_EQ(larger, b);
  t.heap.release(a);
  t.heap.release(larger);
  EXPECT_EQ(t.heap.allocate(2000), a);
}

// A free block larger than asked for is split; what is left is used next.
TEST(DosHeap, ALargeFreeBlockIsSplit) {
  TestHeap t(4000);
  void* a = t.heap.allocate(2000);
  void* guard = t.heap.allocate(100);
  ASSERT_TRUE(a && guard);
  t.heap.release(a);
  auto* first = static_cast<unsigned char*>(t.heap.allocate(500));
  auto* second = static_cast<unsigned char*>(t.heap.allocate(500));
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, first + 504);  // 500 and a header of 4, to the next 4
}

// Out of room is nullptr, never a block past the end; and the count of
// what is held, and its peak, follow each call.
TEST(DosHeap, ItNeverGivesMoreThanItHasAndCountsWhatItHolds) {
  TestHeap t(1024);
  EXPECT_EQ(t.heap.allocate(0x9000), nullptr);
  void* a = t.heap.allocate(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(t.heap.allocate(600), nullptr);
  EXPECT_EQ(t.heap.inUse(), 604);
  t.heap.release(a);
  EXPECT_EQ(t.heap.inUse(), 0);
  EXPECT_EQ(t.heap.peak(), 604);
  EXPECT_NE(t.heap.allocate(1000), nullptr);
}

}  // namespace
}  // namespace callwright::dos
