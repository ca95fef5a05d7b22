// The program's main sequence: the buffers and the font sheet taken from
// the heap, the pictures, the music, the show, the credits at the end.
#include <cstring>
#include <initializer_list>
#include <limits>

#include "music/music.h"
#include "pc/heap.h"
#include "pc/program.h"
#include "pc/textscreen.h"
#include "pc/video.h"
#include "pictures/pictures.h"
#include "shell/shell.h"
#include "show/buffers.h"
#include "show/show.h"

// The show's arithmetic is IEEE-754 double precision throughout.
static_assert(std::numeric_limits<double>::is_iec559, "IEEE-754 doubles required");

namespace shell {

namespace {

constexpr const char* kMemoryMessage = "not enough memory available.";
constexpr const char* kCredits[] = {
    "code                       qim",
    "graphics                borvel",
    "music     qim featuring nadrin",
};

void GiveBack(uint8_t*& buffer) {
  pc::HeapFree(buffer);
  buffer = nullptr;
}

// Ends like a failed memory check: text mode, the message, the listed buffers
// given back in order, the music stopped, exit code 0.
[[noreturn]] void EndWithMemoryMessage(std::initializer_list<uint8_t**> giveBack) {
  if (pc::CurrentVideoMode() != pc::kTextMode) pc::SetVideoMode(pc::kTextMode);
  pc::WriteTextLine(kMemoryMessage);
  for (uint8_t** buffer : giveBack) GiveBack(*buffer);
  music::StopMusic();
  pc::EndProgram(0);
}

// Takes `size` bytes once the free total allows it; a heap too broken up to
// give the block ends the same way as a failed check.
uint8_t* TakeBuffer(uint32_t size, std::initializer_list<uint8_t**> giveBackOnFailure) {
  if (pc::HeapFreeTotal() < size) EndWithMemoryMessage(giveBackOnFailure);
  auto* block = static_cast<uint8_t*>(pc::HeapAlloc(size));
  if (!block) EndWithMemoryMessage(giveBackOnFailure);
  return block;
}

}  // namespace

void AllocateFontSheet() {
  show::fontSheet = TakeBuffer(show::kFontSheetBytes, {});
  if (!pictures::LoadFontSheet(show::fontSheet, show::kFontSheetBytes))
    EndWithMemoryMessage({&show::fontSheet});
}

void FreeFontSheet() {
  GiveBack(show::fontSheet);
}

void RunProgram() {
  using pc::kFrameBytes, show::kLogoBytes;
  using show::backBuffer, show::backdropBuffer, show::fontSheet, show::logoBuffer;
  music::StartMusic();
  // The memory budget: the four buffers together must fit before any is taken.
  if (pc::HeapFreeTotal() < show::kMemoryBudget) EndWithMemoryMessage({});
  AllocateFontSheet();  // the font is decoded at once, still in text mode
  logoBuffer = TakeBuffer(kLogoBytes, {});
  backBuffer = TakeBuffer(kFrameBytes, {&logoBuffer});
  backdropBuffer = TakeBuffer(kFrameBytes, {&logoBuffer, &backBuffer});
  show::BuildSineTable();
  // fontSheet is not cleared: it already holds the font.
  std::memset(backBuffer, 0, kFrameBytes);
  std::memset(logoBuffer, 0, kLogoBytes);
  std::memset(backdropBuffer, 0, kFrameBytes);
  try {
    pc::SetVideoMode(pc::kGraphicsMode);
  } catch (const pc::ProgramEnd&) {
    // No display: give the buffers back before the program goes.
    for (uint8_t** buffer : {&backBuffer, &logoBuffer, &backdropBuffer}) GiveBack(*buffer);
    FreeFontSheet();
    throw;
  }
  // The background and the logo, each setting the palette from its picture.
  if (!pictures::LoadShowPictures(show::backdropBuffer, pc::kFrameBytes, show::logoBuffer,
                                  show::kLogoBytes)) {
    EndWithMemoryMessage({&backBuffer, &logoBuffer, &backdropBuffer, &fontSheet});
  }
  // The window's icon: the logo, in the colours it has on screen.
  pc::SetWindowIcon(logoBuffer, pc::kScreenWidth, int(kLogoBytes) / pc::kScreenWidth);
  show::RunShow();  // the show and its exit transition, until Esc

  // Back to text mode; the buffers go back in the order they are listed.
  pc::SetVideoMode(pc::kTextMode);
  GiveBack(backBuffer);
  GiveBack(logoBuffer);
  GiveBack(backdropBuffer);
  FreeFontSheet();
  music::StopMusic();
  // The credit lines in dark grey; later text in light grey again.
  pc::SetTextColour(8);
  for (const char* line : kCredits) pc::WriteTextLine(line);
  pc::SetTextColour(7);
}

}  // namespace shell
