// Placeholder setup: Esc on standard input cancels, anything else confirms.
#include <cstdio>

#include "music/soundkit.h"
#include "platform/platform.h"

namespace kit {

uint16_t RunSoundSetup() {
  if (platform::StdinIsTerminal()) return 1;
  const int c = std::getchar();
  return c == 0x1b ? 0 : 1;
}

}  // namespace kit
