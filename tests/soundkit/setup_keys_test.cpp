#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "soundkit/setup.h"

namespace soundkit {
namespace {

using K = SetupKey;

void Append(std::vector<SetupKey>& keys, const SetupKeys& out) {
  for (int i = 0; i < out.count; ++i) keys.push_back(out.key[i]);
}

std::vector<SetupKey> DecodeAll(const std::string& bytes, bool ended) {
  SetupKeyDecoder decoder;
  std::vector<SetupKey> keys;
  for (char c : bytes) Append(keys, DecodeSetupByte(decoder, uint8_t(c)));
  if (ended) Append(keys, DecodeSetupEnd(decoder));
  return keys;
}

TEST(SetupKeyDecoder, BytesBecomeKeys) {
  const struct {
    const char* bytes;
    std::vector<SetupKey> keys;
  } cases[] = {
      {"\r", {K::kEnter}},
      {"\n", {K::kEnter}},
      {"\r\n", {K::kEnter}},
      {"\n\r\r", {K::kEnter, K::kEnter, K::kEnter}},
      {"\x1b[A\x1b[B\x1bOA\x1bOB", {K::kUp, K::kDown, K::kUp, K::kDown}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {K::kHome, K::kEnd, K::kHome, K::kEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[5~\x1b[6~",
       {K::kHome, K::kEnd, K::kHome, K::kEnd, K::kHome, K::kEnd}},
      {"\x1b[1;5B", {K::kDown}},  // with a modifier
      {"\x1b\x1b[B", {K::kEscape, K::kDown}},
      {"\x1b\r", {K::kEscape, K::kEnter}},
      {"\x1bq\n", {K::kEscape, K::kEnter}},
      {"ab 3\t\x7f", {}},
      {"\x1b[C\x1b[D\x1b[2~\x1b[15~", {}},  // keys the menus do not use
      {"\x1b[12\r", {K::kEnter}},           // a broken sequence is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(DecodeAll(c.bytes, false), c.keys);
    std::vector<SetupKey> ended = c.keys;
    ended.push_back(K::kEndOfInput);
    EXPECT_EQ(DecodeAll(c.bytes, true), ended);
  }
}

TEST(SetupKeyDecoder, LoneEscapeAtEndOrPause) {
  EXPECT_EQ(DecodeAll("\x1b", false), std::vector<SetupKey>{});
  EXPECT_EQ(DecodeAll("\x1b", true), (std::vector<SetupKey>{K::kEscape, K::kEndOfInput}));
  EXPECT_EQ(DecodeAll("", true), std::vector<SetupKey>{K::kEndOfInput});

  SetupKeyDecoder decoder;
  std::vector<SetupKey> keys;
  Append(keys, DecodeSetupPause(decoder));
  Append(keys, DecodeSetupByte(decoder, 0x1b));
  Append(keys, DecodeSetupPause(decoder));
  Append(keys, DecodeSetupByte(decoder, '['));  // after the pause: plain bytes
  Append(keys, DecodeSetupByte(decoder, 'B'));
  Append(keys, DecodeSetupByte(decoder, '\r'));
  EXPECT_EQ(keys, (std::vector<SetupKey>{K::kEscape, K::kEnter}));
}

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

SoundSetup SetupOnBytes(Pipe& input) {
  SoundSetup setup;
  BeginSoundSetup(setup, SoundConfig{}, {"sink"}, true);
  RunSoundSetupOnBytes(setup, input.fd[0]);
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
  const int saved = dup(0);
  dup2(input.fd[0], 0);
  const uint16_t result = RunSoundSetup();
  dup2(saved, 0);
  close(saved);
  return result;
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
