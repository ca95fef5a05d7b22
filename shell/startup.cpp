#include <cstring>
#include <initializer_list>
#include <limits>

#include "music/music.h"
#include "pictures/pictures.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/textscreen.h"
#include "shell/buffers.h"
#include "shell/shell.h"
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
  platform::HeapFree(buffer);
  buffer = nullptr;
}

// Ends like a failed memory check: text mode, the message, the listed buffers
// given back in order, the music stopped, exit code 0.
[[noreturn]] void EndWithMemoryMessage(std::initializer_list<uint8_t**> giveBack) {
  if (platform::CurrentVideoMode() != 3) platform::SetVideoMode(3);
  platform::WriteTextLine(kMemoryMessage);
  for (uint8_t** buffer : giveBack) GiveBack(*buffer);
  music::StopMusic();
  platform::EndProgram(0);
}

// Takes `size` bytes once the free total allows it; a heap too broken up to
// give the block ends the same way as a failed check.
uint8_t* TakeBuffer(uint32_t size, std::initializer_list<uint8_t**> giveBackOnFailure) {
  if (platform::HeapFreeTotal() < size) EndWithMemoryMessage(giveBackOnFailure);
  auto* block = static_cast<uint8_t*>(platform::HeapAlloc(size));
  if (!block) EndWithMemoryMessage(giveBackOnFailure);
  return block;
}

}  // namespace

void AllocateFontSheet() {
  fontSheet = TakeBuffer(kFontSheetBytes, {});
  if (!pictures::LoadFontSheet()) EndWithMemoryMessage({&fontSheet});
}

void FreeFontSheet() {
  GiveBack(fontSheet);
}

void RunProgram() {
  music::StartMusic();                                                      // 1
  if (platform::HeapFreeTotal() < kMemoryBudget) EndWithMemoryMessage({});  // 2
  AllocateFontSheet();                                                      // 3
  logoBuffer = TakeBuffer(kLogoBytes, {});                                  // 4
  backBuffer = TakeBuffer(kFrameBytes, {&logoBuffer});                      // 5
  backdropBuffer = TakeBuffer(kFrameBytes, {&logoBuffer, &backBuffer});     // 6
  show::BuildSineTable();                                                   // 7
  std::memset(backBuffer, 0, kFrameBytes);                                  // 8
  std::memset(logoBuffer, 0, kLogoBytes);
  std::memset(backdropBuffer, 0, kFrameBytes);
  try {
    platform::SetVideoMode(0x13);  // 9
  } catch (const platform::ProgramEnd&) {
    // No display: give the buffers back before the program goes.
    for (uint8_t** buffer : {&backBuffer, &logoBuffer, &backdropBuffer}) GiveBack(*buffer);
    FreeFontSheet();
    throw;
  }
  if (!pictures::LoadShowPictures()) {  // 10
    EndWithMemoryMessage({&backBuffer, &logoBuffer, &backdropBuffer, &fontSheet});
  }
  show::RunShow();  // 11

  platform::SetVideoMode(3);  // 12
  GiveBack(backBuffer);       // 13
  GiveBack(logoBuffer);
  GiveBack(backdropBuffer);
  FreeFontSheet();             // 14
  music::StopMusic();          // 15
  platform::SetTextColour(8);  // 16
  for (const char* line : kCredits) platform::WriteTextLine(line);
  platform::SetTextColour(7);
}  // 17

}  // namespace shell
