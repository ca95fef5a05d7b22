// The side table of the module images' addresses (module_image.h).
#include "soundkit/module_image.h"

namespace soundkit {

namespace {
ModuleAddresses sideTable[4];
}

ModuleAddresses* AddressesOf(const uint8_t* image) {
  ModuleAddresses* freeSlot = nullptr;
  for (auto& entry : sideTable) {
    if (entry.image == image) return &entry;
    // Noted but not taken yet: after a ForgetAddresses the image's own entry may sit behind a free
    // slot, and stopping here would give it a second one.
    if (!entry.image && !freeSlot) freeSlot = &entry;
  }
  if (freeSlot) {
    *freeSlot = ModuleAddresses{};
    freeSlot->image = image;
  }
  return freeSlot;
}

void ForgetAddresses(const uint8_t* image) {
  for (auto& entry : sideTable) {
    // Clearing `image` frees the slot for reuse; the memory the entry pointed to is not released
    // here.
    if (entry.image == image) entry = ModuleAddresses{};
  }
}

}  // namespace soundkit
