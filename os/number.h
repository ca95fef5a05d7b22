// Numbers as options and tools write them: plain decimal digits and nothing
// else (no sign, no spaces, no base prefix), within bounds; and the one
// sentence that refuses one. Every option of the program and the tools reads
// its numbers here, the backends' parts of options (key scripts, sizes) too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace os {

enum class DecimalRead {
  kNumber,      // digits, within the bounds
  kNotDigits,   // empty, or a character that is not 0-9
  kOutOfRange,  // digits, but below the least or above the most
};

// Reads the whole of `text` as a decimal number from `least` to `most`; sets
// `value` only when it is one. Any number of digits is read without overflow.
inline DecimalRead ReadDecimal(std::string_view text, uint64_t least, uint64_t most,
                               uint64_t& value) {
  if (text.empty()) return DecimalRead::kNotDigits;
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  uint64_t v = 0;
  bool over = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return DecimalRead::kNotDigits;
    const uint64_t digit = uint64_t(c - '0');
    if (over || v > (kLargest - digit) / 10) {
      over = true;
    } else {
      v = v * 10 + digit;
    }
  }
  if (over || v < least || v > most) return DecimalRead::kOutOfRange;
  value = v;
  return DecimalRead::kNumber;
}

// The same into any integer type that holds `most`; true when `text` is a
// number in the bounds.
template <typename Number>
bool ParseDecimal(std::string_view text, uint64_t least, uint64_t most, Number& value) {
  uint64_t v = 0;
  if (ReadDecimal(text, least, most, v) != DecimalRead::kNumber) return false;
  value = Number(v);
  return true;
}

// The sentence for a number refused: "'TEXT' is not WHAT from LEAST to MOST",
// WHAT saying what it counts ("a number of bytes", "a rate in Hz").
inline std::string NotANumberFrom(std::string_view text, std::string_view what, uint64_t least,
                                  uint64_t most) {
  std::string sentence = "'";
  sentence.append(text).append("' is not ").append(what);
  sentence.append(" from ").append(std::to_string(least));
  sentence.append(" to ").append(std::to_string(most));
  return sentence;
}

// A decimal fraction: digits with at most one point (at least one digit)
// and an optional exponent, `e` or `E`, a sign and digits; no sign in front,
// no spaces, no hexadecimal, no inf or nan. False for anything else.
inline bool ParseDecimalFraction(std::string_view text, double& value) {
  size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponentStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == exponentStart) return false;
  }
  if (i != text.size()) return false;
  value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

}  // namespace os
