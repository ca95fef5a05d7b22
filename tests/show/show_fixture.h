// Shared set-up of the show tests: the headless platform, the four buffers
// (synthetic pictures or the real ones) and the model's view of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "show_model.h"

namespace fixture {

// Fills the four buffers: random synthetic pictures from `seed` (every byte
// value occurs, also in the font cells) and a zeroed back buffer, points the
// shell's buffers at them and returns the model's copy.
model::Pictures SyntheticPictures(uint32_t seed);

// Starts the headless platform afresh with `keys` and `clock` (empty: the
// defaults) and, when not empty, `framesDir`; switches to the graphics mode
// and builds the sine table. The keyboard byte starts at 0 as in a new run.
void StartPlatform(const std::string& keys, const std::string& clock,
                   const std::string& framesDir = "");

// The 40 lines of assets/textpages.txt, read independently of the converter.
std::vector<std::string> SourceLines();

// A model of the show over `pictures` with the text from the source.
model::Show NewModel(const model::Pictures& pictures);

// Hundredths of a day of "HH:MM:SS.hh".
uint32_t Hundredths(const std::string& clock);

// A 320x200 8-bit indexed PNG as written for each shown frame.
struct Png {
  std::vector<uint8_t> pixels;   // 64000 palette indexes
  std::vector<uint8_t> palette;  // 8-bit RGB triplets
};

// Reads `path`; false when it is missing or not a 320x200 8-bit indexed PNG.
bool ReadPng(const std::string& path, Png& png);

// Removes a temporary directory when the test leaves its scope, also after a
// failed assertion.
struct RemovedAtEnd {
  std::string dir;
  ~RemovedAtEnd();
};

// Number of differing bytes of two frames.
int Differences(const uint8_t* a, const uint8_t* b);

}  // namespace fixture
