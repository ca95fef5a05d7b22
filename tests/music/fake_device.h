// A sound device for tests that records every upload and release, and an
// event log shared with the other fakes of a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundkit/soundkit.h"

namespace musictest {

struct Upload {
  uint8_t* sample;
  uint16_t type, length, loopStart, loopEnd, volume, looping, copySample;
  std::vector<uint8_t> bytes;  // the sample as the device saw it
  uint16_t handle;
};

struct FakeDeviceState {
  std::vector<Upload> uploads;
  std::vector<uint16_t> releases;
  std::vector<std::string>* log = nullptr;        // "upload", "release" appended when set
  soundkit::Status uploadStatus = soundkit::kOk;  // returned by every upload
  uint16_t nextHandle = 100;
};

// The fake's state; reset by InstallFakeDevice.
FakeDeviceState& FakeDevice();

// Makes the fake the current sound device, with a fresh state.
void InstallFakeDevice(std::vector<std::string>* log = nullptr);

}  // namespace musictest
