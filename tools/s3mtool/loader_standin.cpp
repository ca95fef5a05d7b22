// A silent stand-in for the module loader, for builds whose q_music does not
// have one yet: it loads nothing, and playback of its module stays silent.
// Weak, so that the real loader takes its place wherever both are linked.
#include "music/loader.h"

namespace music {

__attribute__((weak)) uint8_t* LoadModuleImage(uint8_t* image, const kit::ModulePlayer*) {
  return image;
}

__attribute__((weak)) void UnloadModuleImage(uint8_t*) {}

}  // namespace music
