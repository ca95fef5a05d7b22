/*
 * Checks the conversions between code page 437 and UTF-8 in both directions, for strings and for
 * single screen cells. Fixed examples pin the expected bytes, and a final loop sends single bytes
 * out and back to show that no two of them share a UTF-8 form.
 */
#include "pc/textscreen.h"

#include <gtest/gtest.h>

namespace {

TEST(TextScreen, CodePage437BecomesUtf8) {
  EXPECT_EQ(pc::Cp437ToUtf8("P\x94h."), "P\xC3\xB6h.");  // Pöh.
  EXPECT_EQ(pc::Cp437ToUtf8("code  qim"), "code  qim");  // ASCII as is
  EXPECT_EQ(pc::Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  EXPECT_EQ(pc::Cp437ToUtf8("\xE1\xFF"), "\xC3\x9F\xC2\xA0");  // sharp s, nbsp
}

TEST(TextScreen, ScreenCellsShowTheirSymbols) {
  EXPECT_EQ(pc::Cp437CellToUtf8(0x00), " ");
  EXPECT_EQ(pc::Cp437CellToUtf8(0x01), "\xE2\x98\xBA");  // smiling face
  EXPECT_EQ(pc::Cp437CellToUtf8(0x18), "\xE2\x86\x91");  // arrows up and down
  EXPECT_EQ(pc::Cp437CellToUtf8(0x19), "\xE2\x86\x93");
  EXPECT_EQ(pc::Cp437CellToUtf8('A'), "A");
  EXPECT_EQ(pc::Cp437CellToUtf8(0x7F), "\xE2\x8C\x82");  // house
  EXPECT_EQ(pc::Cp437CellToUtf8(0xDA), "\xE2\x94\x8C");  // frame corner
}

TEST(TextScreen, Utf8BecomesCodePage437) {
  EXPECT_EQ(pc::Utf8ToCp437("P\xC3\xB6h."), "P\x94h.");
  EXPECT_EQ(pc::Utf8ToCp437("code  qim"), "code  qim");
  EXPECT_EQ(pc::Utf8ToCp437("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), "\xC9\xCD\xBB");
  EXPECT_EQ(pc::Utf8ToCp437("\xC3\x9F\xC2\xA0"), "\xE1\xFF");
  // Characters code page 437 lacks, and broken UTF-8, one '?' each.
  EXPECT_EQ(pc::Utf8ToCp437("a\xE2\x82\xAC b\xF0\x9F\x8E\xB5"
                            "c"),
            "a? b?c");
  // A lead byte without its continuation costs one '?' and the x after it is kept. The stray 0x80
  // and both bytes of the unfinished last sequence give one '?' each.
  EXPECT_EQ(pc::Utf8ToCp437("\xC3x\x80\xE2\x95"), "?x???");
  // Starts at 1, so the zero byte is not covered.
  for (int c = 1; c < 256; ++c) {
    const std::string one(1, char(c));
    EXPECT_EQ(pc::Utf8ToCp437(pc::Cp437ToUtf8(one)), one) << c;
  }
}

}  // namespace
