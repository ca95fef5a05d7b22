#include "platform/heap.h"

#include <gtest/gtest.h>

namespace {

TEST(Heap, FreeTotalCountsEveryFreeByteAndBlocksRoundToEight) {
  platform::InitHeap(1000);
  EXPECT_EQ(platform::HeapFreeTotal(), 1000u);
  void* a = platform::HeapAlloc(10);  // 16 bytes
  void* b = platform::HeapAlloc(100);
  void* c = platform::HeapAlloc(200);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(platform::HeapFreeTotal(), 1000u - 16 - 104 - 200);
  EXPECT_TRUE(platform::HeapFree(b));
  // The hole in the middle counts towards the total but not the largest block.
  EXPECT_EQ(platform::HeapFreeTotal(), 1000u - 16 - 200);
  EXPECT_EQ(platform::HeapLargestFree(), 1000u - 16 - 104 - 200);
}

TEST(Heap, FirstFitReusesTheLowestHole) {
  platform::InitHeap(4096);
  auto* a = static_cast<uint8_t*>(platform::HeapAlloc(64));
  auto* b = static_cast<uint8_t*>(platform::HeapAlloc(64));
  ASSERT_EQ(b, a + 64);
  platform::HeapFree(a);
  EXPECT_EQ(platform::HeapAlloc(32), a);
  EXPECT_EQ(platform::HeapAlloc(32), a + 32);
  EXPECT_EQ(platform::HeapAlloc(8), b + 64);
}

TEST(Heap, RequestsThatDoNotFitFailCleanly) {
  platform::InitHeap(256);
  EXPECT_EQ(platform::HeapAlloc(0), nullptr);
  EXPECT_EQ(platform::HeapAlloc(257), nullptr);
  void* all = platform::HeapAlloc(256);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(platform::HeapAlloc(1), nullptr);
  EXPECT_EQ(platform::HeapFreeTotal(), 0u);
  // Fragmented: 128 free in all, but no block of 72.
  platform::InitHeap(192);
  void* x = platform::HeapAlloc(64);
  void* y = platform::HeapAlloc(64);
  void* z = platform::HeapAlloc(64);
  ASSERT_TRUE(x && y && z);
  platform::HeapFree(x);
  platform::HeapFree(z);
  EXPECT_EQ(platform::HeapFreeTotal(), 128u);
  EXPECT_EQ(platform::HeapAlloc(72), nullptr);
  EXPECT_NE(platform::HeapAlloc(64), nullptr);
}

TEST(Heap, FreeingUnknownBlocksIsRefused) {
  platform::InitHeap(512);
  auto* a = static_cast<uint8_t*>(platform::HeapAlloc(16));
  EXPECT_FALSE(platform::HeapFree(nullptr));
  EXPECT_FALSE(platform::HeapFree(a + 8));
  int outside;
  EXPECT_FALSE(platform::HeapFree(&outside));
  EXPECT_TRUE(platform::HeapOwns(a));
  EXPECT_TRUE(platform::HeapFree(a));
  EXPECT_FALSE(platform::HeapFree(a));
  EXPECT_EQ(platform::HeapFreeTotal(), 512u);
}

TEST(Heap, EmptyHeapGivesNothing) {
  platform::InitHeap(0);
  EXPECT_EQ(platform::HeapFreeTotal(), 0u);
  EXPECT_EQ(platform::HeapAlloc(1), nullptr);
}

}  // namespace
