// Sizes in the messages: the unit that fits, three significant digits.
#include "capture/byte_size.h"

#include <gtest/gtest.h>

namespace {

// Formats each size with capture::ByteSize and compares the text, with cases on both sides of the
// change of unit.
TEST(ByteSize, SaysMiBBelowAGiBAndGiBFromThereWithThreeDigits) {
  constexpr uint64_t kMiB = uint64_t(1) << 20, kGiB = uint64_t(1) << 30;
  // 9.995 MiB is where two decimals would round up to 10.00, so the size just below reads 9.99 and
  // the one just above 10.0.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00 MiB"},
      {20 * 1024, "0.02 MiB"},
      {kMiB / 2, "0.50 MiB"},
      {8 * kMiB, "8.00 MiB"},
      {9995 * kMiB / 1000 - 1, "9.99 MiB"},
      {9995 * kMiB / 1000 + 1, "10.0 MiB"},
      {57 * kMiB + kMiB / 5, "57.2 MiB"},
      {512 * kMiB, "512 MiB"},
      {kGiB - 1, "1024 MiB"},
      {kGiB, "1.00 GiB"},
      {2 * kGiB + kGiB / 2, "2.50 GiB"},
      {1860 * kGiB, "1860 GiB"},
      {UINT64_MAX, "17179869184 GiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(capture::ByteSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
