// A plain, slow model of the show written from its description, pixel by
// pixel and in integers where the description allows, to compare the real
// frames with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace model {

using Frame = std::vector<uint8_t>;  // 64000 bytes

// The decoded pictures the show reads.
struct Pictures {
  std::vector<uint8_t> font;      // 320 x 100
  std::vector<uint8_t> logo;      // 320 x 51
  std::vector<uint8_t> backdrop;  // 320 x 200
};

// round(20 sin d deg) for d = 0..359.
std::array<int, 360> SineEntries();

// The entry of `table` for the whole degrees of angle t.
int EntryAt(double t, const std::array<int, 360>& table);

// Horizontal offset round(6s/5) and vertical offset s/2 with odd s rounded
// away from zero.
int HorizontalOffset(int s);
int VerticalOffset(int s);

// Draws `text` at (x, y) as the show's renderer does, pixel by pixel.
void DrawText(const Pictures& pictures, int x, int y, const std::string& text, uint8_t colour,
              Frame& target);

// The time of day of headless frame n as seconds of day.
double SecondsAtFrame(uint32_t startHundredths, uint64_t n);

// The key byte the headless platform holds during frame n under `script`
// (NAME@N, NAME@N-M; an Esc at 4200 when the script has none).
uint8_t ScanByteAt(const std::string& script, uint64_t n);

// The main loop, one frame at a time.
struct Show {
  const Pictures* pictures;
  std::array<int, 360> sine = SineEntries();
  std::vector<std::string> pages[5];  // eight lines each
  int logoTop = -43;
  double rowPhase = 0.0, columnPhase = 0.0, textOffset = -80.0, pageClock = 0.0;
  bool leaving = false;
  int bandTop = 171;
  int page = 1;
  bool quit = false;
  double watchStart = 0.0;
  Frame back = Frame(64000, 0);

  // Composes one frame with `scan` as the keyboard byte and `now` the time of
  // day in seconds; returns what is presented.
  const Frame& Step(uint8_t scan, double now);
};

// Screen of exit transition frame n (1..75) that started from `last`, the
// last presented main-loop frame (which is also the final back buffer).
Frame TransitionFrame(const Pictures& pictures, const Frame& last, int n);

}  // namespace model
