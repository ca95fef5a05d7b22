#include "music/music.h"

#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/textscreen.h"

namespace music {

namespace {
bool kitOpened = false;
}

// Placeholder until the tune and its loader land: the kit is opened and
// nothing is loaded.
void StartMusic() {
  kit::ResetSoundConfig();
  const uint16_t setupResult = kit::RunSoundSetup();
  if (setupResult != 1) {
    platform::SetVideoMode(3);
    platform::WriteTextLine("P\x94h.");
    platform::EndProgram(0);
  }
  kitOpened = true;
  kit::OpenSoundKit();
}

void StopMusic() {
  kit::CloseSoundKit();
  kitOpened = false;
}

void EnsureMusicStopped() {
  if (kitOpened) StopMusic();
}

}  // namespace music
