/*
 * Exercises the pc heap through its public calls: sizes round up to eight, the lowest hole that
 * fits is taken, and a request that cannot be met gives null or false. The heap is shared by the
 * whole program, so each test starts with InitHeap, which also discards blocks left allocated
 * before it.
 */
#include "pc/heap.h"

#include <gtest/gtest.h>

namespace {

TEST(Heap, FreeTotalCountsEveryFreeByteAndBlocksRoundToEight) {
  pc::InitHeap(1000);
  EXPECT_EQ(pc::HeapFreeTotal(), 1000u);
  void* a = pc::HeapAlloc(10);  // 16 bytes
  void* b = pc::HeapAlloc(100);
  void* c = pc::HeapAlloc(200);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(pc::HeapFreeTotal(), 1000u - 16 - 104 - 200);
  EXPECT_TRUE(pc::HeapFree(b));
  // The hole in the middle counts towards the total but not the largest block.
  EXPECT_EQ(pc::HeapFreeTotal(), 1000u - 16 - 200);
  // The freed 104 bytes lie between a and c, so the total is 784 while the largest block stays the
  // 680 bytes behind c.
  EXPECT_EQ(pc::HeapLargestFree(), 1000u - 16 - 104 - 200);
}

TEST(Heap, FirstFitReusesTheLowestHole) {
  pc::InitHeap(4096);
  auto* a = static_cast<uint8_t*>(pc::HeapAlloc(64));
  auto* b = static_cast<uint8_t*>(pc::HeapAlloc(64));
  ASSERT_EQ(b, a + 64);
  pc::HeapFree(a);
  EXPECT_EQ(pc::HeapAlloc(32), a);
  EXPECT_EQ(pc::HeapAlloc(32), a + 32);
  // The two 32-byte blocks have used up a's old 64 bytes, so even 8 bytes must come from behind b.
  EXPECT_EQ(pc::HeapAlloc(8), b + 64);
}

TEST(Heap, RequestsThatDoNotFitFailCleanly) {
  pc::InitHeap(256);
  EXPECT_EQ(pc::HeapAlloc(0), nullptr);
  EXPECT_EQ(pc::HeapAlloc(257), nullptr);
  void* all = pc::HeapAlloc(256);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(pc::HeapAlloc(1), nullptr);
  EXPECT_EQ(pc::HeapFreeTotal(), 0u);
  // Fragmented: 128 free in all, but no block of 72.
  pc::InitHeap(192);
  void* x = pc::HeapAlloc(64);
  void* y = pc::HeapAlloc(64);
  void* z = pc::HeapAlloc(64);
  ASSERT_TRUE(x && y && z);
  pc::HeapFree(x);
  pc::HeapFree(z);
  EXPECT_EQ(pc::HeapFreeTotal(), 128u);
  // y still separates the two 64-byte holes, so they cannot merge and 72 bytes fit in neither.
  EXPECT_EQ(pc::HeapAlloc(72), nullptr);
  EXPECT_NE(pc::HeapAlloc(64), nullptr);
}

TEST(Heap, FreeingUnknownBlocksIsRefused) {
  pc::InitHeap(512);
  auto* a = static_cast<uint8_t*>(pc::HeapAlloc(16));
  EXPECT_FALSE(pc::HeapFree(nullptr));
  EXPECT_FALSE(pc::HeapFree(a + 8));
  int outside;
  EXPECT_FALSE(pc::HeapFree(&outside));
  EXPECT_TRUE(pc::HeapOwns(a));
  EXPECT_TRUE(pc::HeapFree(a));
  // The block went back on the line above; a second free must not add its 16 bytes again.
  EXPECT_FALSE(pc::HeapFree(a));
  EXPECT_EQ(pc::HeapFreeTotal(), 512u);
}

TEST(Heap, EmptyHeapGivesNothing) {
  pc::InitHeap(0);
  EXPECT_EQ(pc::HeapFreeTotal(), 0u);
  EXPECT_EQ(pc::HeapAlloc(1), nullptr);
}

}  // namespace
