#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/program.h"
#include "platform/start.h"
#include "soundkit/setup.h"

namespace soundkit {
namespace {

// The setup reads its keys through the PC's text screen: the platform
// is up (headless, with the terminal as text screen) for the whole binary.
class PlatformUp : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::PlatformOptions options;
    options.headless = true;
    std::string error;
    ASSERT_TRUE(platform::InitPlatform(options, error)) << error;
  }
  void TearDown() override { pc::ShutdownPlatform(); }
};
::testing::Environment* const platformUp = ::testing::AddGlobalTestEnvironment(new PlatformUp);

// A pipe whose read end the setup reads.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    CloseWriter();
    if (fd[0] >= 0) close(fd[0]);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(fd[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void CloseWriter() {
    if (fd[1] >= 0) close(fd[1]);
    fd[1] = -1;
  }
};

// Standard input replaced by `fd` while it lives.
struct StdinFrom {
  int saved = dup(0);
  explicit StdinFrom(int fd) { dup2(fd, 0); }
  ~StdinFrom() {
    dup2(saved, 0);
    close(saved);
  }
};

// The menus on standard input that is a pipe: nothing drawn, keys from bytes.
SoundSetup SetupOnBytes(Pipe& input) {
  SoundSetup setup;
  BeginSoundSetup(setup, SoundConfig{}, {"sink"}, true);
  StdinFrom stdinFrom(input.fd[0]);
  RunSoundSetupMenus(setup);
  return setup;
}

TEST(SoundSetupOnBytes, EndOfInputTakesTheRemainingDefaults) {
  {
    Pipe input;
    input.CloseWriter();
    const SoundSetup setup = SetupOnBytes(input);
    EXPECT_EQ(setup.outcome, SetupOutcome::kConfirmed);
    EXPECT_EQ(setup.choices.card, kCardAutodetect);
    EXPECT_EQ(setup.choices.mixingRate, 44100u);
  }
  {
    Pipe input;
    input.Write("\x1b[B\r\x1bOA\n");  // mixing device, one rate lower, then the end
    input.CloseWriter();
    const SoundSetup setup = SetupOnBytes(input);
    EXPECT_EQ(setup.outcome, SetupOutcome::kConfirmed);
    EXPECT_EQ(setup.choices.card, kCardMixing);
    EXPECT_EQ(setup.choices.mixingRate, 32000u);
    EXPECT_EQ(setup.choices.bits, 16);
    EXPECT_TRUE(setup.choices.stereo);
  }
}

TEST(SoundSetupOnBytes, EscInALaterMenuCancels) {
  Pipe input;
  input.Write("\r\r\x1b");
  input.CloseWriter();
  EXPECT_EQ(SetupOnBytes(input).outcome, SetupOutcome::kCancelled);
}

TEST(SoundSetupOnBytes, LoneEscCancelsWithoutWaitingForTheEnd) {
  Pipe input;
  input.Write("\x1b");
  // Had the setup waited for more, these bytes would make the ESC an arrow key
  // and the end of input would confirm.
  std::thread late([&input] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    input.Write("[B");
    input.CloseWriter();
  });
  const SoundSetup setup = SetupOnBytes(input);
  late.join();
  EXPECT_EQ(setup.outcome, SetupOutcome::kCancelled);
}

// RunSoundSetup on a standard input that is a pipe.
uint16_t RunSetupWithStdin(const std::string& bytes) {
  Pipe input;
  input.Write(bytes);
  input.CloseWriter();
  StdinFrom stdinFrom(input.fd[0]);
  return RunSoundSetup();
}

TEST(RunSoundSetup, StoresTheChoicesOnlyWhenConfirmed) {
  ResetSoundConfig();
  ASSERT_EQ(RunSetupWithStdin("\x1b[B\r\x1b[H\r\x1b[A\x1b[A\r"), 1);
  EXPECT_EQ(soundConfig.card, kCardMixing);
  EXPECT_EQ(soundConfig.mixingRate, 8000u);
  EXPECT_EQ(soundConfig.bits, 8);
  EXPECT_TRUE(soundConfig.stereo);

  const SoundConfig before = soundConfig;
  EXPECT_EQ(RunSetupWithStdin("\x1b[B\x1b[B\r"), 1);
  EXPECT_EQ(soundConfig.card, kCardSilent);
  soundConfig = before;
  EXPECT_EQ(RunSetupWithStdin("\x1b[B\x1b[B\x1b"), 0);
  EXPECT_EQ(soundConfig.card, before.card);
  EXPECT_EQ(soundConfig.mixingRate, before.mixingRate);
  EXPECT_EQ(soundConfig.bits, before.bits);
}

}  // namespace
}  // namespace soundkit
