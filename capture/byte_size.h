// A number of bytes as the program's messages say it: in MiB below a GiB,
// in GiB from there, with three significant digits ("0.48 MiB", "57.2 MiB",
// "512 MiB", "2.52 GiB", "1860 GiB"), so that a small file system's few
// megabytes read as what they are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace capture {

inline std::string ByteSize(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t(1) << 20, kGiB = uint64_t(1) << 30;
  const bool giB = bytes >= kGiB;
  const double value = double(bytes) / double(giB ? kGiB : kMiB);
  // Three digits, never fewer than the whole part; the rounding may reach
  // the next power of ten ("9.995" as "10.0", not "10.00").
  const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, giB ? "GiB" : "MiB");
  return text;
}

}  // namespace capture
