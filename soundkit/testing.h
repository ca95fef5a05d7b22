// The sound kit's test-support interface: what the kit's tests and
// benchmarks may reach inside the kit for (the mixer and its kernels, the
// shared sample slots and voices, the player's tick and its state, the
// devices and the audio fill). Not for program code: the program uses
// soundkit/soundkit.h and soundkit/module_image.h only.
#pragma once

#include "soundkit/devices.h"
#include "soundkit/kit_state.h"
#include "soundkit/mixer.h"
#include "soundkit/player.h"

namespace soundkit::testing {

// The kit's shared state (guarded by kitLock while the kit runs).
using detail::kitLock;
using detail::KitMemory;
using detail::kitMemory;
using detail::kMixFrames;
using detail::kSampleSlots;
using detail::mixChannelCount;
using detail::mixChannels;
using detail::mixRate;
using detail::SampleSlot;

// The mixer: voices, the mixing paths and the output conversion.
using detail::ChosenMixKernel;
using detail::MixChannel;
using detail::MixChannels;
using detail::MixKernel;
using detail::MixKernels;
using detail::MixRunFunction;
using detail::MixRunPlain;
using detail::SetChannelFrequency;
using detail::SetChannelGains;
using detail::StartChannel;
using detail::StopChannel;
using detail::WriteOutput;

// The player: one tick at a time, and what it holds.
using detail::ChannelView;
using detail::FramesToNextTick;
using detail::InspectChannel;
using detail::InspectPlayer;
using detail::PlayerTick;
using detail::PlayerView;

// The devices and the mixing device's audio fill.
using detail::FillOutput;
using detail::mixingDevice;
using detail::silentDevice;

}  // namespace soundkit::testing
