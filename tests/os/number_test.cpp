// The one number parser of the options and the tools.
#include "os/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using os::DecimalRead;

// Tells apart three outcomes: a number within bounds, digits outside them, and text that is not
// all digits. Leading zeros are fine, so 007 reads as 7; signs, spaces, hex and exponents are not.
TEST(Number, DecimalDigitsOnlyWithinBounds) {
  const struct {
    const char* text;
    // Both bounds are inclusive: 10 passes for 0 to 10, while 11 and, for 5 to 10, 4 are out of
    // range.
    uint64_t least, most;
    os::DecimalRead read;
    // Counts only in rows that read a number; the zeros elsewhere are not compared.
    uint64_t value;
  } cases[] = {
      {"0", 0, 10, os::DecimalRead::kNumber, 0},
      {"10", 0, 10, os::DecimalRead::kNumber, 10},
      {"007", 0, 10, os::DecimalRead::kNumber, 7},
      {"11", 0, 10, os::DecimalRead::kOutOfRange, 0},
      {"4", 5, 10, os::DecimalRead::kOutOfRange, 0},
      {"18446744073709551615", 0, UINT64_MAX, os::DecimalRead::kNumber, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, os::DecimalRead::kOutOfRange, 0},
      {"99999999999999999999999999999", 0, UINT64_MAX, os::DecimalRead::kOutOfRange, 0},
      {"", 0, 10, os::DecimalRead::kNotDigits, 0},
      {"-1", 0, 10, os::DecimalRead::kNotDigits, 0},
      {"+1", 0, 10, os::DecimalRead::kNotDigits, 0},
      {" 1", 0, 10, os::DecimalRead::kNotDigits, 0},
      {"1 ", 0, 10, os::DecimalRead::kNotDigits, 0},
      {"0x1", 0, 10, os::DecimalRead::kNotDigits, 0},
      {"1e3", 0, 10000, os::DecimalRead::kNotDigits, 0},
      {"1.0", 0, 10, os::DecimalRead::kNotDigits, 0},
      // Digits past an overflow, then a letter: still not digits.
      {"99999999999999999999999x", 0, UINT64_MAX, os::DecimalRead::kNotDigits, 0},
  };
  for (const auto& c : cases) {
    // A marker that no row expects, to show that a refused text leaves the caller's variable
    // untouched.
    uint64_t value = 12345;
    EXPECT_EQ(os::ReadDecimal(c.text, c.least, c.most, value), c.read) << c.text;
    EXPECT_EQ(value, c.read == os::DecimalRead::kNumber ? c.value : 12345u) << c.text;
  }
  // The same reading into a narrower type. The refused 16385 must leave the 16384 stored before
  // it, so a caller can keep a default.
  int narrow = 0;
  EXPECT_TRUE(os::ParseDecimal("16384", 1, 16384, narrow));
  EXPECT_EQ(narrow, 16384);
  EXPECT_FALSE(os::ParseDecimal("16385", 1, 16384, narrow));
  EXPECT_EQ(narrow, 16384);
}

TEST(Number, TheSentence) {
  EXPECT_EQ(os::NotANumberFrom("abc", "a number of bytes", 0, 4294967295u),
            "'abc' is not a number of bytes from 0 to 4294967295");
  // The value is quoted as typed and the bounds are printed as passed; 7999 lies just below the
  // lower one.
  EXPECT_EQ(os::NotANumberFrom("7999", "a rate in Hz", 8000, 192000),
            "'7999' is not a rate in Hz from 8000 to 192000");
}

// Digits are needed on at least one side of the point, and after an 'e'. A sign is allowed in the
// exponent only: 3600e-3 gives 3600 / 1000 = 3.6, but -1 is refused.
TEST(Number, DecimalFractions) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1", true, 1},         {"1.5", true, 1.5},  {".5", true, 0.5},   {"5.", true, 5},
      {"3600e-3", true, 3.6}, {"1E2", true, 100},  {"1e+2", true, 100}, {"", false, 0},
      {".", false, 0},        {"e5", false, 0},    {"1e", false, 0},    {"1e+", false, 0},
      {"-1", false, 0},       {"+1", false, 0},    {" 2", false, 0},    {"2 ", false, 0},
      {"2x", false, 0},       {"0x10", false, 0},  {"inf", false, 0},   {"nan", false, 0},
      {"1.2.3", false, 0},    {"1e5.5", false, 0},
  };
  for (const auto& c : cases) {
    double value = -7;
    EXPECT_EQ(os::ParseDecimalFraction(c.text, value), c.ok) << c.text;
    // What a refusal leaves in value is not checked here, unlike for whole numbers.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  // However long: read in one pass, the value as large as a double goes.
  double value = 0;
  EXPECT_TRUE(os::ParseDecimalFraction(std::string(30000, '1'), value));
  // A loose bound, which the largest finite double and infinity both meet.
  EXPECT_GT(value, 1e300);
}

}  // namespace
