// Everything drawn in the 320x200 mode: the main show loop and its exit
// transition, the wave table, the font and the text pages.
#pragma once

#include <cstdint>

#include "show/pages.h"

namespace show {

// Wave table.

// 360 entries, one per whole degree d: round(20 * sin d deg), -20..20.
extern int8_t sineTable[360];

// Fills the sine table; call once before RunShow.
void BuildSineTable();

// The table entry for the whole degrees of angle t (radians, t >= 0), divided
// by 100: -0.20..0.20. The degree count is 64-bit, so any phase the show can
// reach stays in range; a negative angle reads the entry of its degree mod 360.
double WaveValue(double t);

// Text.

// One line of text: a length byte, then up to 255 characters, zero bytes after
// them; 256 bytes in all.
struct TextLine {
  uint8_t length;
  char text[255];
};
static_assert(sizeof(TextLine) == 256);

// The invitation: kPageCount pages of kLinesPerPage lines, page after page,
// 10240 bytes. Line l of page p (both from 1) is TextPages[p - 1][l - 1].
// Stored in lower case.
extern const TextLine TextPages[kPageCount][kLinesPerPage];
static_assert(sizeof(TextPages) == 10240);

// Draws the ink of `character`'s 8x9 font cell (read from show::fontSheet,
// a-z drawn as A-Z) in `colour` with its top-left corner at (x + 1, y + 1) of
// the 320x200 `target`. Only rows 50..199 are written; columns are not clipped
// (a column past the row's end lands in the next row), but no byte outside the
// 64000 of the target is ever written. A character without a cell draws
// nothing.
void DrawGlyph(int16_t x, int16_t y, uint8_t character, uint8_t colour, uint8_t* target);

// Draws character k (from 1) of `text` at x + 8k, y, each with a black shadow
// one pixel right and down drawn first; spaces are skipped but take their 8
// pixels.
void DrawShadowText(int16_t x, int16_t y, TextLine text, uint8_t colour, uint8_t* target);

// Main show loop state (module-level; the exit transition reuses logoTop).

extern int16_t logoTop;           // back-buffer row of logo row 0
extern double rowPhase;           // vertical wave phase, +2.5 per frame
extern double columnPhase;        // horizontal wave phase, +2.3 per frame
extern int16_t columnShift[320];  // backdrop column read for each screen column
extern double textOffset;         // vertical offset of the text page
extern double pageClock;          // clock of the bobbing motion
extern bool pageLeaving;          // the page is sliding out
extern int16_t bandTop;           // first row of the lighter band
extern uint8_t pageNumber;        // 1..kPageCount
extern bool quitRequested;        // Esc has been seen

// How the frame's pixels are worked: kPlain is the reference, pixel by pixel
// and the text glyph by glyph. The others copy the background rows with byte
// shuffles, lower the band and lay the page's text in 16-, 32- or 64-byte
// steps, and (all but kSsse3) find the wave offsets two, four or eight at a
// time: kSsse3, kAvx2 and kAvx512 on x86 (kAvx512 needs AVX-512 F, BW and
// VBMI), kNeon on ARM64, kSimd128 on WebAssembly SIMD. The frames are the
// same on every path; the widest the processor has is the default.
enum class CopyPath { kPlain, kSsse3, kAvx2, kAvx512, kNeon, kSimd128 };

// Every path, for the tests and benchmarks that try each one.
constexpr CopyPath kCopyPaths[] = {CopyPath::kPlain,  CopyPath::kSsse3, CopyPath::kAvx2,
                                   CopyPath::kAvx512, CopyPath::kNeon,  CopyPath::kSimd128};

// The path's name: "plain", "SSSE3", "AVX2", "AVX-512", "NEON", "WebAssembly
// SIMD".
const char* CopyPathName(CopyPath path);

// Uses `path` when the processor has it, or else the widest of its family
// below it that the processor has (x86: kAvx512, kAvx2, kSsse3), or kPlain;
// returns the one chosen. DefaultCopyPath() is the widest the processor has,
// the one the show starts with.
CopyPath SelectCopyPath(CopyPath path);
CopyPath DefaultCopyPath();

// The stages of ComposeFrame in the order it runs them, each on the current
// state, also callable one by one (to measure them).
void DrawLogoRows();        // the logo strip at logoTop into backBuffer
void ComputeWaveOffsets();  // columnShift and each background row's source row
void CopyBackgroundRows();  // backBuffer rows 50..199 from backdropBuffer
void DrawBand();            // the lighter band at bandTop
// The eight lines of page pageNumber at textOffset, with their shadows. The
// paths other than kPlain lay a picture of the whole page, drawn with
// DrawShadowText the first time the page is drawn after StartShow or after
// another page, so the font sheet is read once each time a page comes on.
void DrawPageText();

// Sets the show state to its values at entry and starts stopwatch 1.
void StartShow();

// One frame of the main show loop: flushes the type-ahead buffer, composes the
// frame in show::backBuffer from logoBuffer, backdropBuffer and TextPages,
// reads stopwatch 1 and the keyboard, and presents the frame. Needs the four
// buffers, the sine table and StartShow.
void ComposeFrame();

// The 75 frames that split the last picture apart, drawn straight into
// pc::VideoMemory, one per vertical retrace. Reads logoBuffer and
// backBuffer; sets logoTop to -75.
void PlayExitTransition();

// Runs the show until Esc, then the exit transition.
void RunShow();

}  // namespace show
