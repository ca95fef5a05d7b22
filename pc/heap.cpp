// The program's own heap: first-fit blocks in a fixed capacity.
#include "pc/heap.h"

#include <cstdlib>
#include <map>

namespace pc {

namespace {

// Hands out blocks from one zeroed arena and keeps the bookkeeping outside it, in a map ordered by
// offset. Gaps are not stored: allocation and the largest-free query walk the map and take the
// space between one block's end and the next one's start. Freeing erases an entry, so neighbouring
// gaps merge by themselves. Until InitHeap has run, the capacity is 0 and every allocation gives
// nullptr.
uint8_t* arena = nullptr;
uint32_t capacity = 0;
uint32_t usedBytes = 0;
std::map<uint32_t, uint32_t> usedBlocks;  // offset -> rounded size

uint32_t RoundUp(uint32_t size) {
  return (size + 7u) & ~7u;
}

}  // namespace

void InitHeap(uint32_t bytes) {
  std::free(arena);
  // calloc: zeroed (so runs are repeatable) and committed lazily by the system.
  arena = bytes ? static_cast<uint8_t*>(std::calloc(bytes, 1)) : nullptr;
  // Rounded down to a multiple of 8, so 1003 bytes give 1000; a size within the capacity therefore
  // still fits it after RoundUp.
  capacity = arena ? bytes & ~7u : 0;
  usedBytes = 0;
  usedBlocks.clear();
}

void* HeapAlloc(uint32_t size) {
  if (size == 0 || size > capacity) return nullptr;
  const uint32_t want = RoundUp(size);
  uint32_t gapStart = 0;  // first fit: the lowest gap that holds the block
  bool found = false;
  for (const auto& [offset, length] : usedBlocks) {
    if (offset - gapStart >= want) {
      found = true;
      break;
    }
    gapStart = offset + length;
  }
  // Without a fitting gap between blocks, gapStart is the last block's end, and the space behind
  // it decides.
  if (!found && capacity - gapStart < want) return nullptr;
  usedBlocks.emplace(gapStart, want);
  usedBytes += want;
  return arena + gapStart;
}

bool HeapFree(void* block) {
  if (!block || !arena) return false;
  auto* p = static_cast<uint8_t*>(block);
  if (p < arena || p >= arena + capacity) return false;
  auto it = usedBlocks.find(uint32_t(p - arena));
  if (it == usedBlocks.end()) return false;
  usedBytes -= it->second;
  usedBlocks.erase(it);
  return true;
}

uint32_t HeapFreeTotal() {
  return capacity - usedBytes;
}

uint32_t HeapLargestFree() {
  uint32_t largest = 0, gapStart = 0;
  for (const auto& [offset, length] : usedBlocks) {
    if (offset - gapStart > largest) largest = offset - gapStart;
    gapStart = offset + length;
  }
  if (capacity - gapStart > largest) largest = capacity - gapStart;
  return largest;
}

bool HeapOwns(const void* block) {
  auto* p = static_cast<const uint8_t*>(block);
  if (!arena || p < arena || p >= arena + capacity) return false;
  return usedBlocks.count(uint32_t(p - arena)) != 0;
}

}  // namespace pc
