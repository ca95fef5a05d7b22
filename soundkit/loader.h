// The module loader: completing a module image (module_image.h) in place so
// the kit can play it.
#pragma once

#include <cstdint>

#include "soundkit/soundkit.h"

namespace soundkit {

// Fills in the image's addresses (side table), allocates its pattern table
// with SoundKitAlloc, decodes every used sample in place and uploads it to
// currentSoundDevice. Returns the module (the image's own address). Every
// failure goes to soundkit::ReportKitError. Decoding is done once per image: a
// second load of a loaded image returns it as it is, and one loaded again
// after UnloadModuleImage is uploaded again without decoding.
uint8_t* LoadModuleImage(uint8_t* image, const soundkit::ModulePlayer* player);

// Frees the pattern table and releases every uploaded sample. Failures go to
// soundkit::ReportKitError.
void UnloadModuleImage(uint8_t* module);

}  // namespace soundkit
