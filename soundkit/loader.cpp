// The module loader: a module image completed in place for the kit.
#include "soundkit/loader.h"

#include "soundkit/module_image.h"

namespace soundkit {

namespace {

void Check(soundkit::Status status) {
  if (status != soundkit::kOk) soundkit::ReportKitError(status);
}

// Replaces each byte of `data` by the running sum (mod 256) of the bytes up to
// and including it: the delta coding of the stored samples undone.
void DecodeDeltas(uint8_t* data, uint16_t length) {
  uint8_t s = 0;
  for (uint16_t i = 0; i < length; ++i) {
    // Stored bytes 1, 2, 255 become 1, 3, 2, the last sum wrapping from 258.
    s = uint8_t(s + data[i]);
    data[i] = s;
  }
}

}  // namespace

uint8_t* LoadModuleImage(uint8_t* image, const soundkit::ModulePlayer* player) {
  ModuleAddresses* a = AddressesOf(image);
  if (!a) soundkit::ReportKitError(soundkit::kErrOutOfMemory);
  // Loading decodes in place: an image already loaded is already playable.
  if (a->loaded) return image;

  const uint16_t orderCount = ReadWord(image + kOffOrderCount);
  const uint16_t instrumentCount = ReadWord(image + kOffInstrumentCount);
  const uint16_t patternCount = ReadWord(image + kOffPatternCount);

  a->player = player;
  uint8_t* cursor = image + kHeaderBytes;
  a->orders = cursor;
  cursor += orderCount;
  a->instruments = cursor;
  cursor += kInstrumentBytes * instrumentCount;

  void* table = nullptr;
  Check(soundkit::SoundKitAlloc(4u * patternCount, &table));
  a->patternTable = static_cast<uint8_t*>(table);
  for (int i = 0; i < patternCount; ++i) {
    // Entries are 32-bit offsets from the image start, not pointers.
    WriteLong(a->patternTable + 4 * i, uint32_t(cursor - image));
    cursor += ReadWord(cursor) + 2;  // the packed rows, then two unread bytes
  }

  a->instrumentUsed = cursor;
  cursor += instrumentCount;

  for (int j = 0; j < instrumentCount; ++j) {
    uint8_t* record = a->instruments + kInstrumentBytes * j;
    const uint16_t length = ReadWord(record + kInstLength);
    // A skipped instrument leaves the cursor where it is, so the next used one takes its data from
    // there; handle 0 tells unloading there is nothing to release.
    if (a->instrumentUsed[j] != 1 || length == 0) {
      WriteWord(record + kInstDeviceHandle, 0);
      continue;
    }
    uint8_t* sample = cursor;
    a->samples[j] = sample;
    cursor += length;
    // Summing already decoded bytes again would garble them, hence a flag that outlasts unloading.
    if (!a->samplesDecoded) DecodeDeltas(sample, length);
    uint16_t handle = 0;
    Check(soundkit::currentSoundDevice->UploadSample(
        sample, 1, length, ReadWord(record + kInstLoopStart), ReadWord(record + kInstLoopEnd),
        record[kInstVolume], record[kInstLooping], 0, &handle));
    WriteWord(record + kInstDeviceHandle, handle);
  }
  a->samplesDecoded = true;
  a->loaded = true;
  return image;
}

void UnloadModuleImage(uint8_t* module) {
  ModuleAddresses* a = AddressesOf(module);
  if (!a) soundkit::ReportKitError(soundkit::kErrInvalidBlock);
  Check(soundkit::SoundKitFree(a->patternTable));
  // Lets a later load walk the image again and allocate a new table.
  a->loaded = false;
  const uint16_t instrumentCount = ReadWord(module + kOffInstrumentCount);
  for (int j = 0; j < instrumentCount; ++j) {
    const uint16_t handle = ReadWord(a->instruments + kInstrumentBytes * j + kInstDeviceHandle);
    if (handle != 0) Check(soundkit::currentSoundDevice->ReleaseSample(handle));
  }
}

}  // namespace soundkit
