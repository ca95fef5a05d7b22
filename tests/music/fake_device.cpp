/*
 * Serves calls made through soundkit::currentSoundDevice from two functions that write to one
 * shared state, which a test reads or presets through FakeDevice() after InstallFakeDevice has
 * cleared it.
 */
#include "fake_device.h"

namespace musictest {

namespace {

FakeDeviceState state;

soundkit::Status FakeUpload(uint8_t* sample, uint16_t type, uint16_t length, uint16_t loopStart,
                       uint16_t loopEnd, uint16_t volume, uint16_t looping, uint16_t copySample,
                       uint16_t* handle) {
  if (state.log) state.log->push_back("upload");
  // A refused upload leaves *handle unwritten and adds no Upload, though the log already has its
  // entry.
  if (state.uploadStatus != soundkit::kOk) return state.uploadStatus;
  *handle = state.nextHandle++;
  state.uploads.push_back(Upload{sample, type, length, loopStart, loopEnd, volume, looping,
                                 copySample, std::vector<uint8_t>(sample, sample + length),
                                 *handle});
  return soundkit::kOk;
}

soundkit::Status FakeRelease(uint16_t handle) {
  if (state.log) state.log->push_back("release " + std::to_string(handle));
  state.releases.push_back(handle);
  return soundkit::kOk;
}

soundkit::SoundDevice fakeDevice{"Fake", FakeUpload, FakeRelease};

}  // namespace

FakeDeviceState& FakeDevice() {
  return state;
}

void InstallFakeDevice(std::vector<std::string>* log) {
  state = FakeDeviceState{};
  // Set after the reset above, which would otherwise clear the pointer again.
  state.log = log;
  soundkit::currentSoundDevice = &fakeDevice;
}

}  // namespace musictest
