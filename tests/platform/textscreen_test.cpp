/*
 * Checks that bytes of code page 437 come out as UTF-8: an accented letter, plain ASCII,
 * box-drawing characters and the no-break space.
 */
#include "platform/textscreen.h"

#include <gtest/gtest.h>

namespace {

TEST(TextScreen, CodePage437BecomesUtf8) {
  EXPECT_EQ(platform::Cp437ToUtf8("P\x94h."), "P\xC3\xB6h.");  // Pöh.
  EXPECT_EQ(platform::Cp437ToUtf8("code  qim"), "code  qim");  // ASCII as is
  EXPECT_EQ(platform::Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  EXPECT_EQ(platform::Cp437ToUtf8("\xE1\xFF"), "\xC3\x9F\xC2\xA0");  // sharp s, nbsp
}

}  // namespace
