/*
 * Computes the frames the show is expected to present, from the pictures, the page text, the key
 * byte and the time. Show::Step composes a frame in layers: logo, waved backdrop, lowered band,
 * then text. Its positions and clocks carry over from call to call, so frames must be stepped in
 * order from a fresh Show. TransitionFrame instead depends only on its arguments and builds each
 * exit screen directly from the last frame.
 */
#include "show_model.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace model {

std::array<int, 360> SineEntries() {
  std::array<int, 360> entries{};
  // 20 sin 13 degrees is about 4.499 and so gives 4, while 2 degrees gives 0.698 and so 1.
  for (int d = 0; d < 360; ++d) entries[d] = int(std::lround(20.0 * std::sin(d * M_PI / 180.0)));
  return entries;
}

int EntryAt(double t, const std::array<int, 360>& table) {
  // Angles must not be negative, since the remainder would be negative too and index outside the
  // table. An angle of 2.0 is 114.59 degrees and reads entry 114.
  const auto degrees = static_cast<long long>(std::trunc(t / (M_PI / 180.0)));
  return table[size_t(degrees % 360)];
}

int HorizontalOffset(int s) {
  // Adding 5 with the sign of s makes the truncating division round to nearest: 3 gives 41 / 10 =
  // 4, and -3 gives -4.
  return (12 * s + (s >= 0 ? 5 : -5)) / 10;
}

int VerticalOffset(int s) {
  return s % 2 == 0 ? s / 2 : (s + (s > 0 ? 1 : -1)) / 2;
}

namespace {

// Sheet row band and column base, or false.
bool Cell(char c, int& band, int& base) {
  if (c >= 'a' && c <= 'z') c = char(c - 32);
  const std::string punctuation = "!?:-,.'/~";
  if (c >= 'A' && c <= 'Z') {
    band = 0, base = 10 * (c - 'A');
  } else if (c >= '1' && c <= '9') {
    band = 10, base = 10 * (c - '1');
  } else if (c == '0') {
    band = 10, base = 90;
  } else if (punctuation.find(c) != std::string::npos) {
    // The position in the string is the cell number, so ':' starts at column 20. The exclamation
    // mark starts one column later than its cell, at 1 instead of 0.
    band = 20, base = c == '!' ? 1 : 10 * int(punctuation.find(c));
  } else {
    return false;
  }
  return true;
}

void Glyph(const Pictures& pictures, int x, int y, char c, uint8_t colour, Frame& target) {
  int band, base;
  if (!Cell(c, band, base)) return;
  for (int j = 1; j <= 9; ++j) {
    for (int i = 1; i <= 8; ++i) {
      const uint8_t p = pictures.font[320 * (band + j) + base + i];
      // Only 1 to 127 is ink; a byte from 128 up counts as negative, as in a signed byte.
      if (p == 0 || p >= 128) continue;
      // Tested on the row before the column is added, so a pixel that wraps is judged by the row
      // it started from.
      if (y + j < 50 || y + j > 199) continue;
      const int at = 320 * (y + j) + x + i;  // columns wrap; the frame's ends hold
      if (at >= 0 && at < 64000) target[size_t(at)] = colour;
    }
  }
}

}  // namespace

void DrawText(const Pictures& pictures, int x, int y, const std::string& text, uint8_t colour,
              Frame& target) {
  for (size_t k = 1; k <= text.size(); ++k) {
    const char c = text[k - 1];
    if (c == ' ') continue;
    // The shadow goes first so the character's own glyph covers it. The next character's shadow
    // still comes later and can fall on this glyph.
    Glyph(pictures, x + 8 * int(k) + 1, y + 1, c, 0, target);
    Glyph(pictures, x + 8 * int(k), y, c, colour, target);
  }
}

double SecondsAtFrame(uint32_t startHundredths, uint64_t n) {
  // Seventy frames make one second, with hundredths cut off: frame 1 adds 100 / 70 = 1. The
  // remainder starts the day again at midnight.
  const uint64_t t = (startHundredths + 100 * n / 70) % (24ull * 360000);
  const uint64_t hour = t / 360000, minute = t / 6000 % 60, second = t / 100 % 60,
                 hundredths = t % 100;
  return double(hour) * 3600.0 + double(minute) * 60.0 + double(second) +
         double(hundredths) / 100.0;
}

uint8_t ScanByteAt(const std::string& script, uint64_t n) {
  uint8_t byte = 0;
  uint64_t latest = 0;
  bool any = false, esc = false;
  std::stringstream items(script);
  std::string item;
  auto consider = [&](uint64_t frame, uint8_t value) {
    // Later frames win; at the same frame the later event in the script.
    if (frame <= n && (!any || frame >= latest)) byte = value, latest = frame, any = true;
  };
  std::vector<std::pair<uint64_t, uint8_t>> events;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    const size_t at = item.find('@');
    const std::string name = item.substr(0, at);
    const uint8_t make = name == "space" ? 57 : name == "esc" ? 1 : uint8_t(std::stoi(name));
    if (make == 1) esc = true;
    const std::string when = item.substr(at + 1);
    const size_t dash = when.find('-');
    events.push_back({std::stoull(when.substr(0, dash)), make});
    // A range adds a release after its last frame: space@10-12 gives 57 from frame 10 and 185 from
    // frame 13. Without a range the byte stays until a later event.
    if (dash != std::string::npos)
      events.push_back({std::stoull(when.substr(dash + 1)) + 1, uint8_t(make + 128)});
  }
  if (!esc) events.push_back({4200, 1});
  for (const auto& [frame, value] : events) consider(frame, value);
  return byte;
}

const Frame& Show::Step(uint8_t scan, double now) {
  const Pictures& p = *pictures;
  // Logo rows above the screen are skipped. At logoTop -43, logo rows 43 to 50 land on screen rows
  // 0 to 7.
  for (int i = 0; i <= 50; ++i) {
    if (logoTop + i >= 0)
      std::memcpy(&back[size_t(320 * (logoTop + i))], &p.logo[size_t(320 * i)], 320);
  }
  const bool entering = textOffset < 5.0 && pageClock == 0.0 && !leaving;
  if (entering && logoTop < 0) ++logoTop;
  if (rowPhase > 47680.0) rowPhase = 0.0;
  rowPhase += 2.5;
  columnPhase += 2.3;
  int shift[320];
  for (int x = 0; x < 320; ++x)
    shift[x] = x + HorizontalOffset(EntryAt((x + columnPhase) / 40, sine));
  // The vertical offset lies in -10 to 10, so source rows run from 10 to 179 and a sideways shift
  // of up to 24 columns stays inside the picture, though it may cross into a neighbouring row.
  for (int y = 50; y <= 199; ++y) {
    const int v = VerticalOffset(EntryAt((y + rowPhase) / 20, sine));
    for (int x = 0; x < 320; ++x)
      back[size_t(320 * y + x)] = p.backdrop[size_t(320 * (y + v - 30) + shift[x])];
  }
  // From -80 the text moves by 2 until it reaches 6. After that pageClock is above 0, so a swing
  // back below 5 does not start the entry again.
  if (textOffset < 5.0 && pageClock == 0.0 && !leaving) {
    textOffset += 2.0;
  } else if (!leaving) {
    pageClock += 0.1;
    textOffset += std::cos(2.3 * pageClock);
  }
  if (textOffset < 5.0 && pageClock == 0.0 && !leaving && bandTop > 75) bandTop -= 3;
  double elapsed = now - watchStart;
  // Across midnight, a start at 86398 and a time of 3 give -86395, corrected to 5 seconds.
  if (elapsed < 0) elapsed += 86400.0;
  if ((elapsed > 8.0 || scan == 57) && !leaving) {
    watchStart = now;
    leaving = true;
  }
  if (leaving) {
    if (textOffset >= 120.0) {
      leaving = false;
      pageClock = 0.0;
      textOffset = -80.0;
      page = page == 5 ? 1 : page + 1;
      watchStart = now;
    } else {
      textOffset += 3.0;
    }
  }
  // The backdrop has just rewritten these rows, so the subtraction does not add up over frames. It
  // must precede the text, which stays unchanged.
  for (int i = 320 * bandTop + 1; i <= 320 * bandTop + 27840 && i < 64000; ++i) {
    if (back[size_t(i)] >= 64) back[size_t(i)] = uint8_t(back[size_t(i)] - 2);
  }
  const int top = int(std::nearbyint(textOffset));
  for (int l = 1; l <= 8; ++l)
    DrawText(p, 22, 10 * l + top + 62, pages[page - 1][size_t(l - 1)], 7, back);
  // The key is looked at last, so the frame that sees it is still complete.
  if (scan == 1) quit = true;
  return back;
}

// Logo row r + n moves to row r, so the logo leaves upwards, and its last row stays on row 1 from
// n = 49 on. The lower picture sinks two rows a frame: at n = 71 only rows 198 and 199 still show
// it, from rows 56 and 57 of `last`. Row 0 and all rows between stay 0.
Frame TransitionFrame(const Pictures& pictures, const Frame& last, int n) {
  Frame screen(64000, 0);
  for (int r = 1; r < 200; ++r) {
    const uint8_t* from = nullptr;
    if (r <= 50 - n) {
      from = &pictures.logo[size_t(320 * (r + n))];
    } else if (r == 1 && n >= 49) {
      from = &pictures.logo[320 * 50];
    } else if (r >= 56 + 2 * n) {
      from = &last[size_t(320 * (r - 2 * n))];
    }
    if (from) std::memcpy(&screen[size_t(320 * r)], from, 320);
  }
  return screen;
}

}  // namespace model
