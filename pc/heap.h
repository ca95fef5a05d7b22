// The program's own heap: a fixed capacity of conventional memory from which
// every buffer of the program and all memory of the sound kit are taken.
//
// Blocks are rounded up to 8 bytes and placed first-fit; the free total
// counts every free byte, not the largest block.
#pragma once

#include <cstdint>

namespace pc {

// Makes an empty heap of `capacity` bytes, dropping any earlier one.
void InitHeap(uint32_t capacity);

// A block of `size` bytes, or nullptr when no free block is large enough.
// A size of 0 gives nullptr.
void* HeapAlloc(uint32_t size);

// Gives a block from HeapAlloc back; nullptr or an unknown address is ignored
// and returns false.
bool HeapFree(void* block);

// Total free space in bytes.
uint32_t HeapFreeTotal();

// Size of the largest free block in bytes.
uint32_t HeapLargestFree();

// True when `block` is a live block of the heap.
bool HeapOwns(const void* block);

}  // namespace pc
