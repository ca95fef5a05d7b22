// The text screen: the backend's, standard output until the host has started
// the PC.
#include "pc/textscreen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/state.h"

namespace pc {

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

// Code page 437 bytes 0 to 31 as the PC shows them on its screen.
const char16_t kCp437Low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Takes one UTF-16 unit at a time and stops at three bytes, which is enough because the tables
// above hold no surrogates. The full block 0x2588, for example, becomes E2 96 88.
void AppendUtf8(std::string& out, char16_t u) {
  if (u < 0x80) {
    out.push_back(char(u));
  } else if (u < 0x800) {
    out.push_back(char(0xC0 | (u >> 6)));
    out.push_back(char(0x80 | (u & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (u >> 12)));
    out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(char(0x80 | (u & 0x3F)));
  }
}

}  // namespace

// Bytes below 128 pass through unchanged, control codes and 0x7F included, so a line feed or an
// escape stays one. Byte 0x94 is entry 20 of the high table, 0x00F6, and comes out as C3 B6. The
// reserved size is only a lower bound, since each high byte grows to two or three.
std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // The loop variable must be unsigned: where char is signed, high bytes would be negative, pass
  // the test below 128 and never reach the table.
  for (unsigned char c : cp437) {
    if (c < 128) {
      out.push_back(char(c));
      continue;
    }
    AppendUtf8(out, kCp437High[c - 128]);
  }
  return out;
}

std::string Cp437CellToUtf8(uint8_t character) {
  std::string out;
  if (character < 0x20) {
    AppendUtf8(out, kCp437Low[character]);
  } else if (character == 0x7F) {
    // 0x7F lies in neither table, so its screen symbol, the little house, is given here.
    AppendUtf8(out, 0x2302);
  } else {
    out = Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&character), 1));
  }
  return out;
}

// Decodes one sequence at a time and looks its code up in the high table. C3 A9 gives 0xE9, which
// is entry 2, so the result is byte 130.
std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = uint8_t(utf8[i]);
    // The lead byte's top bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // stray continuation byte, or a lead of 0xF8 and above, gives 0 and is treated as broken.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    // The bounds test comes before the read, so a sequence cut off by the end of the text is
    // marked broken like one with a wrong continuation byte.
    for (int k = 1; k < length; ++k) {
      if (i + k >= utf8.size() || (uint8_t(utf8[i + k]) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = code << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    }
    if (length == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += size_t(length);
    if (code < 0x80) {
      out.push_back(char(code));
      continue;
    }
    // Only the high table is searched. The symbols Cp437CellToUtf8 gives for bytes 0x01 to 0x1F
    // and 0x7F therefore don't all map back; 0x263A, for one, becomes '?'.
    char mapped = '?';
    for (int k = 0; k < 128; ++k) {
      if (kCp437High[k] == code) {
        mapped = char(128 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

namespace host {

// Flushing after each line makes a failure hidden by buffering show up at the line that caused it.
void StdoutWriteLine(std::string_view cp437) {
  const std::string text = Cp437ToUtf8(cp437);
  // A line that cannot be written (standard output closed, a full disk) is a
  // failed output: the run ends with one line on standard error and code 1.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
    NoteOutputFailure(std::string("standard output: cannot write the text: ") +
                      std::strerror(errno));
    std::clearerr(stdout);
  }
}

}  // namespace host

namespace {

// Before the host has started the PC: plain lines on standard output, no
// colours, no menus.
void NoColour(uint8_t) {}
bool NoMenus() {
  return false;
}
void StandardMenuSize(int& columns, int& rows) {
  columns = 80;
  rows = 25;
}
void DrawNothing(const TextCell*, int, int) {}
// Answers kEndOfInput rather than kNone, so a caller waiting for a key learns that none will come
// instead of polling on.
TextKey NoKeys() {
  return TextKey::kEndOfInput;
}

// The functions below call through the table without testing for null, so each entry they use
// needs a function, even one that does nothing.
constexpr host::TextOps kStdoutText{
    .writeLine = host::StdoutWriteLine,
    .setColour = NoColour,
    .clear = host::DoNothing,
    .openMenus = NoMenus,
    .menuSize = StandardMenuSize,
    .drawMenu = DrawNothing,
    .readMenuKey = NoKeys,
    .closeMenus = host::DoNothing,
};

// Chosen afresh on each call, so output moves to the backend as soon as `initialised` is set. That
// flag is tested first because the backend's tables are valid only while it holds.
const host::TextOps& Text() {
  return detail::initialised && detail::backend.text ? *detail::backend.text : kStdoutText;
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

bool OpenTextMenus() {
  // A replayed session's setup runs on its own keys, drawn nowhere.
  return !detail::sessionReplaying && Text().openMenus();
}

void TextMenuSize(int& columns, int& rows) {
  Text().menuSize(columns, rows);
}

void DrawTextMenu(const TextCell* cells, int columns, int rows) {
  Text().drawMenu(cells, columns, rows);
}

// In a replay the backend is not asked at all. While recording, each result is passed on, kNone
// and kResize too; nothing is filtered here, although a session's menuKeys leave those two out.
TextKey ReadTextMenuKey() {
  const TextKey key = detail::sessionReplaying ? detail::ReplayedMenuKey() : Text().readMenuKey();
  if (detail::sessionRecording) detail::NoteSessionMenuKey(key);
  return key;
}

void CloseTextMenus() {
  Text().closeMenus();
}

}  // namespace pc
