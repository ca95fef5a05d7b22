// A refused value as the messages quote it: bounded, on one line, and never
// a character cut in two or shown as other characters.
#include "os/quoted.h"

#include <gtest/gtest.h>

#include <string>

#include "os/number.h"

namespace {

TEST(Quoted, AValueIsShownBoundedWholeAndOnOneLine) {
  const std::string sixty(60, 'a');
  const std::string cyrillic =
      "sp\xD0\xB0"
      "ce";  // a Cyrillic a in the middle
  const struct {
    std::string value, quoted;
  } cases[] = {
      {"", "''"},
      {"esc@10", "'esc@10'"},
      {sixty, "'" + sixty + "'"},
      {sixty + "b", "'" + sixty + "...'"},
      {std::string(100000, 'a'), "'" + sixty + "...'"},
      {cyrillic, "'" + cyrillic + "'"},
      // Sixty characters of two bytes each: cut after the sixtieth, whole.
      {[] {
         std::string s;
         for (int i = 0; i < 70; ++i) s += "\xD0\xB0";
         return s;
       }(),
       [] {
         std::string s = "'";
         for (int i = 0; i < 60; ++i) s += "\xD0\xB0";
         return s + "...'";
       }()},
      {"\xF0\x9F\x8E\xB5 tune", "'\xF0\x9F\x8E\xB5 tune'"},  // four bytes
      // Bytes that are not UTF-8, controls and a character cut at the end.
      {"a\xFF"
       "b",
       "'a\\xFFb'"},
      {"line\nnext\ttab\x7F", "'line\\x0Anext\\x09tab\\x7F'"},
      {"\xC0\xAF", "'\\xC0\\xAF'"},                    // an overlong '/'
      {"\xED\xA0\x80", "'\\xED\\xA0\\x80'"},           // a surrogate
      {"\xC2\x85", "'\\xC2\\x85'"},                    // a C1 control
      {"sp\xD0", "'sp\\xD0'"},                         // cut inside a character
      {"\xF4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(os::Quoted(c.value), c.quoted) << c.value.substr(0, 80);
}

TEST(Quoted, NumbersRefusedQuoteTheirTextTheSameWay) {
  EXPECT_EQ(os::NotANumberFrom(std::string(1000, '9') + "x", "a frame number", 0, 5),
            "'" + std::string(60, '9') + "...' is not a frame number from 0 to 5");
}

}  // namespace
