// The text screen: the terminal the program was started from, unless the
// backend has a text screen of its own.
#include "platform/textscreen.h"

#include <cstdio>

#include "platform/common.h"
#include "platform/platform.h"

namespace platform {

namespace {

// Code page 437, bytes 128 to 255.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// PC text colours 0..7 in ANSI order.
const int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Bytes below 128 pass through unchanged, control codes included; the rest index the table with
// 128 taken off. The reserve is only a first guess, since a high byte grows to two or three bytes.
std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (unsigned char c : cp437) {
    if (c < 128) {
      out.push_back(char(c));
      continue;
    }
    const char16_t u = kCp437High[c - 128];
    // Every table entry is a single 16-bit code point, so two or three bytes are enough. Byte 0x94
    // gives entry 20, U+00F6, written as C3 B6.
    if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      // Box drawing and block characters land here: byte 0xDB gives U+2588, written as E2 96 88.
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

namespace {

void TerminalWriteLine(std::string_view cp437) {
  const std::string text = Cp437ToUtf8(cp437);
  // Written by length, so a zero byte inside the text does not cut the line short.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // The flush makes the line appear at once even when standard output is a pipe or a file and so
  // fully buffered.
  std::fflush(stdout);
}

void TerminalSetColour(uint8_t colour) {
  // Output sent to a file or pipe stays free of escape sequences.
  if (!StdoutIsTerminal()) return;
  // The low three bits choose the hue and bit 3 the bright range; higher bits are ignored. Colour
  // 12 gives 1 + 90 = 91, colour 7 gives 7 + 30 = 37.
  const int ansi = kAnsiOfPc[colour & 7] + ((colour & 8) ? 90 : 30);
  std::printf("\x1b[%dm", ansi);
  std::fflush(stdout);
}

void TerminalClear() {
  if (!StdoutIsTerminal()) return;
  // Erasing the screen leaves the cursor where it was, so the second sequence moves it to the top
  // left.
  std::fputs("\x1b[2J\x1b[H", stdout);
  std::fflush(stdout);
}

constexpr detail::TextOps kTerminalText{
    .writeLine = TerminalWriteLine,
    .setColour = TerminalSetColour,
    .clear = TerminalClear,
};

// Looked up again at each call, so text written before a backend is initialised goes to the
// terminal and later text to the backend's own screen if it has one.
const detail::TextOps& Text() {
  return detail::initialised && detail::backend.text ? *detail::backend.text : kTerminalText;
}

}  // namespace

void WriteTextLine(std::string_view cp437) {
  Text().writeLine(cp437);
}

void SetTextColour(uint8_t colour) {
  Text().setColour(colour);
}

void ClearTextScreen() {
  Text().clear();
}

}  // namespace platform
