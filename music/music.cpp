// The music: started before the show, stopped after it.
#include "music/music.h"

#include <cstring>

#include "music/tune_image.h"
#include "pc/program.h"
#include "pc/textscreen.h"
#include "pc/video.h"
#include "soundkit/loader.h"

namespace music {

namespace {

// How far StartMusic and StopMusic have come. A phase is entered before its
// kit call, so an end inside the call still knows the kit may be open.
enum class Phase { kNotStarted, kOpening, kLoading, kStarting, kPlaying, kStopping, kStopped };

Phase phase = Phase::kNotStarted;
bool ensured = false;
bool imageCopied = false;
uint16_t setupResult = 0;
uint8_t* loadedModule = nullptr;

// "Pöh." with its length byte; the second character is code page 437's ö.
constexpr char kCancelMessage[] = "\x04P\x94h.";

}  // namespace

void StartMusic() {
  soundkit::ResetSoundConfig();
  setupResult = soundkit::RunSoundSetup();
  if (setupResult != 1) {
    pc::SetVideoMode(pc::kTextMode);
    pc::WriteTextLine(std::string_view(kCancelMessage + 1, size_t(kCancelMessage[0])));
    pc::EndProgram(0);
  }
  phase = Phase::kOpening;
  soundkit::OpenSoundKit();
  phase = Phase::kLoading;
  if (!imageCopied) std::memcpy(tuneImage, storedTuneImage, tuneImageSize);
  imageCopied = true;
  loadedModule = soundkit::LoadModuleImage(tuneImage, &soundkit::kitModulePlayer);
  phase = Phase::kStarting;
  soundkit::StartModulePlayback(loadedModule, 0);
  phase = Phase::kPlaying;
}

void StopMusic() {
  phase = Phase::kStopping;
  soundkit::StopModulePlayback(loadedModule);
  soundkit::UnloadModuleImage(loadedModule);
  soundkit::CloseSoundKit();
  phase = Phase::kStopped;
}

void EnsureMusicStopped() {
  if (ensured) return;
  ensured = true;
  try {
    if (phase == Phase::kPlaying) {
      StopMusic();
    } else if (phase != Phase::kNotStarted && phase != Phase::kStopped) {
      soundkit::CloseSoundKit();
    }
  } catch (...) {
    // The kit's own error path has closed it; nothing is left to stop.
  }
}

}  // namespace music
