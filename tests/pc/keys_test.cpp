// Keys as a person presses them (host::PressKey, ReleaseKey, ReleaseAllKeys):
// what the program reads frame by frame, every byte the keyboard sends with
// the frame it comes at, and the type-ahead buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/session.h"
#include "pc/video.h"

namespace {

uint8_t blank[pc::kFrameBytes];

// What a script did: ReadScanCode at each "?", every byte the keyboard sent
// as "frame:byte", and the keystrokes left in the type-ahead buffer.
struct Outcome {
  std::vector<int> reads;
  std::string bytes;
  int pending = 0;
};

// Runs `script` on a PC just powered on: "+N" presses the key of make code N,
// "-N" releases it, "*" releases every key, "|" shows a frame, "?" reads the
// scan code as the show does once a frame.
Outcome RunScript(const std::string& script) {
  pc::host::PowerOn(0, true);
  pc::host::RecordSession(0);
  Outcome out;
  std::istringstream steps(script);
  for (std::string step; steps >> step;) {
    if (step == "|") {
      pc::PresentFrame(blank);
    } else if (step == "?") {
      out.reads.push_back(pc::ReadScanCode());
    } else if (step == "*") {
      pc::host::ReleaseAllKeys();
    } else if (step[0] == '+') {
      pc::host::PressKey(uint8_t(std::stoi(step.substr(1))));
    } else if (step[0] == '-') {
      pc::host::ReleaseKey(uint8_t(std::stoi(step.substr(1))));
    } else {
      ADD_FAILURE() << "bad step " << step;
    }
  }
  for (const pc::session::Event& e : pc::host::RecordedSession().events) {
    if (e.kind != pc::session::EventKind::kKey) continue;
    if (!out.bytes.empty()) out.bytes += ' ';
    out.bytes += std::to_string(e.frame) + ":" + std::to_string(e.value);
  }
  out.pending = pc::PendingKeystrokes();
  return out;
}

// Space is 57 (break 185), A 30 (158), Esc 1 (129), Z 44 (172).
TEST(Keys, AsAPersonPressesThem) {
  const struct {
    const char* name;
    const char* script;
    std::vector<int> reads;
    const char* bytes;
    int pending;
  } cases[] = {
      // Within one frame: the frame's read sees the press, the next the release.
      {"press and release in one frame", "? +57 -57 ? | ? | ?", {0, 57, 185, 185}, "0:57 1:185", 1},
      {"a release waits for one frame only", "+57 -57 | ? | ?", {185, 185}, "0:57 1:185", 1},
      {"a waiting release is sent once",
       "+57 -57 | +30 -30 | ?",
       {158},
       "0:57 1:185 1:30 2:158",
       2},
      {"two keys in one frame", "+30 -30 +57 -57 ? | ?", {57, 185}, "0:30 0:57 1:158 1:185", 2},
      // After a shown frame a release goes through at once.
      {"release after a shown frame", "+57 | -57 ?", {185}, "0:57 1:185", 1},
      {"release after many frames", "+57 | | | -57 ?", {185}, "0:57 3:185", 1},
      {"press in a later frame, release in it", "| | +57 -57 ? | ?", {57, 185}, "2:57 3:185", 1},
      // Repeats send the make code again, and the key stays down since its
      // first press: a release in the frame of a repeat goes through at once.
      {"repeats", "+57 | +57 | +57 ? -57 ?", {57, 185}, "0:57 1:57 2:57 2:185", 3},
      {"pressed again before its release was seen",
       "+57 -57 +57 ? | ? -57 ?",
       {57, 57, 185},
       "0:57 0:57 1:185",
       2},
      // Every key that is down is released with its break code, and only those.
      {"release all", "+57 +30 +1 | -30 * ?", {185}, "0:57 0:30 0:1 1:158 1:129 1:185", 3},
      {"release all, a key pressed in this frame waits",
       "+57 | +30 * ? | ?",
       {185, 158},
       "0:57 1:30 1:185 2:158",
       2},
      {"release all with a release already waiting",
       "+57 -57 * | ? | ?",
       {185, 185},
       "0:57 1:185",
       1},
      {"release all with nothing down", "* | * ?", {0}, "", 0},
      {"release all twice", "+57 | * * | * ?", {185}, "0:57 1:185", 1},
      {"release all, then the key's own release", "+57 | * +30 -57 ?", {30}, "0:57 1:185 1:30", 2},
      // A second release, or one of a key never pressed, sends nothing.
      {"second release", "+57 | -57 +30 -57 ?", {30}, "0:57 1:185 1:30", 2},
      {"second release in the same frame",
       "+57 -57 -57 | ? +30 | -57 ?",
       {185, 30},
       "0:57 1:185 1:30",
       2},
      {"release of a key never pressed", "+30 | -57 ? | -57 ?", {30, 30}, "0:30", 1},
      {"release of a key never pressed, in the first frame", "-57 ? | ?", {0, 0}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.script);
    const Outcome out = RunScript(c.script);
    EXPECT_EQ(out.reads, c.reads);
    EXPECT_EQ(out.bytes, c.bytes);
    EXPECT_EQ(out.pending, c.pending);
  }
}

// The type-ahead buffer as before: a keystroke for each press and repeat,
// none for a release (at once, waiting for a frame or all at once), fifteen
// at most (a full buffer drops the keystroke), emptied by a flush.
TEST(Keys, PressesFillTheTypeAheadBuffer) {
  pc::host::PowerOn(0, true);
  EXPECT_EQ(pc::PendingKeystrokes(), 0);
  pc::host::PressKey(57);
  pc::host::ReleaseKey(57);
  EXPECT_EQ(pc::PendingKeystrokes(), 1);
  pc::PresentFrame(blank);  // the waiting release
  EXPECT_EQ(pc::PendingKeystrokes(), 1);
  pc::host::PressKey(30);
  pc::host::PressKey(30);
  pc::host::PressKey(44);
  EXPECT_EQ(pc::PendingKeystrokes(), 4);
  pc::PresentFrame(blank);
  pc::host::ReleaseAllKeys();
  EXPECT_EQ(pc::PendingKeystrokes(), 4);
  EXPECT_EQ(pc::ReadScanCode(), 172);
  for (int i = 0; i < 20; ++i) pc::host::PressKey(uint8_t(2 + i));
  EXPECT_EQ(pc::PendingKeystrokes(), 15);
  EXPECT_EQ(pc::ReadScanCode(), 21);  // the last byte, though its keystroke was dropped
  pc::FlushKeyboardBuffer();
  EXPECT_EQ(pc::PendingKeystrokes(), 0);
  EXPECT_EQ(pc::keyboardHead, pc::keyboardTail);
  pc::host::PressKey(57);
  EXPECT_EQ(pc::PendingKeystrokes(), 1);
}

// Power-on forgets the keys that were down and the releases that waited.
TEST(Keys, PowerOnForgetsTheKeysDown) {
  pc::host::PowerOn(0, true);
  pc::host::PressKey(57);
  pc::host::PressKey(30);
  pc::host::ReleaseKey(30);
  const Outcome out = RunScript("| ? * ?");
  EXPECT_EQ(out.reads, (std::vector<int>{0, 0}));
  EXPECT_EQ(out.bytes, "");
  EXPECT_EQ(out.pending, 0);
}

}  // namespace
