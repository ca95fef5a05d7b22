// A value from outside (an option's value, a key script's item, a file name,
// a session's line) as a refusal shows it: at most 60 characters and then
// "...", on one line whatever it holds. Printable ASCII and whole UTF-8
// characters are shown as they are (never cut inside one); control
// characters and bytes that are not UTF-8 as \xNN. Every refusal of the
// programs quotes its value here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// The characters of a value a refusal shows before its "...".
inline constexpr size_t kShownCharacters = 60;

// The length of the UTF-8 character at the start of `text` when it is a
// well-formed one of two to four bytes that is not a C1 control (U+0080 to
// U+009F); 0 otherwise.
inline size_t Utf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const uint8_t lead = uint8_t(text[0]);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080 to U+009F are controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  }
  if (length == 0 || text.size() < length) return 0;
  const uint8_t second = uint8_t(text[1]);
  if (second < low || second > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80) return 0;
  return length;
}

// `text` as a refusal shows it, without quotes (see above).
inline std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++characters) {
    if (characters == kShownCharacters) {
      shown += "...";
      break;
    }
    const uint8_t c = uint8_t(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += char(c);
      ++i;
    } else if (const size_t length = Utf8CharacterLength(text.substr(i)); length > 0) {
      shown.append(text.substr(i, length));
      i += length;
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
      ++i;
    }
  }
  return shown;
}

// `text` as a refusal quotes it: 'TEXT', or 'TEXT...' when cut.
inline std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');  // built in place: GCC 12 warns wrongly on "'" + ...
  quoted += Shown(text);
  quoted += '\'';
  return quoted;
}

}  // namespace os
