// The font's character set: which characters the font sheet has a cell for,
// and where. The font renderer and the text converter (tools/textpages) both
// take it from here.
#pragma once

namespace show {

// The punctuation band, cell by cell from column 0.
inline constexpr char kFontPunctuation[] = "!?:-,.'/~";

// The sheet's row band and column base of an upper-cased character's cell;
// false for a character without one.
constexpr bool FontCell(int c, int& rowBand, int& columnBase) {
  if (c >= 'A' && c <= 'Z') {
    rowBand = 0;
    columnBase = (c - 'A') * 10;
    return true;
  }
  if (c >= '1' && c <= '9') {
    rowBand = 10;
    columnBase = (c - '1') * 10;
    return true;
  }
  if (c == '0') {
    rowBand = 10;
    columnBase = 90;
    return true;
  }
  for (int k = 0; kFontPunctuation[k]; ++k) {
    if (c == kFontPunctuation[k]) {
      rowBand = 20;
      // The exclamation mark is read one column right of its grid line.
      columnBase = k == 0 ? 1 : k * 10;
      return true;
    }
  }
  return false;
}

// True for a character the text pages may hold: a space, or a lower-case
// letter, digit or punctuation mark with a cell (letters are upper-cased when
// drawn).
constexpr bool FontHasCharacter(char c) {
  if (c == ' ') return true;
  if (c >= 'A' && c <= 'Z') return false;
  const int upper = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  int rowBand = 0, columnBase = 0;
  return FontCell(upper, rowBand, columnBase);
}

}  // namespace show
