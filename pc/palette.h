// The colour registers hold 6-bit values; screens and image files want 8.
#pragma once

#include <cstdint>

namespace pc {

// A 6-bit colour value (0..63) as 8 bits, the top bits repeated below so that
// 63 becomes 255: (v << 2) | (v >> 4). Bits above the sixth are ignored.
constexpr uint8_t SixBitTo8Bit(uint8_t value) {
  const uint8_t v = value & 63;
  return uint8_t((v << 2) | (v >> 4));
}

}  // namespace pc
