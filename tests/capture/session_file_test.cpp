// The session's text: what Format writes Parse reads back to the same
// session, and every malformed text is refused with the line and the reason.
#include "capture/session_file.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/stopwatch.h"

namespace {

using pc::TextKey;
using pc::session::Event;
using pc::session::EventKind;
using pc::session::Session;

// A session that puts the edge values of the text format into one object. The round-trip test
// depends on its order and numbers, since it looks for literal lines such as 'key 3 185' in the
// written text.
Session Example() {
  Session s;
  s.heapBytes = 300000;
  // Hundredths of a second since midnight: 8280000 + 354000 + 5900 + 98 = 8639998, two hundredths
  // before the day ends. The first time event repeats this value.
  s.startHundredths = 23u * 360000u + 59u * 6000u + 59u * 100u + 98u;  // 23:59:59.98
  s.outputAvailable = true;
  // Names run to the end of their line, so spaces, a colon, '#' and '%' must survive, and an empty
  // name must still count as an output.
  s.outputNames = {"Built-in Audio", "HDMI: output #2 (50%)", ""};
  s.menuKeys = {TextKey::kDown,  TextKey::kUp,     TextKey::kHome,      TextKey::kEnd,
                TextKey::kEnter, TextKey::kEscape, TextKey::kEndOfInput};
  s.sounds = {{true, {22050, 1, 8}, -1}, {true, {48000, 2, 16}, 2}};
  // Frames may repeat but not fall, or Parse refuses the text. The clock passes midnight between
  // frames 0 and 1, from 8639998 to 0, so time values may drop while frames rise. Frame 3 holds
  // three events whose order must be kept.
  s.events = {{EventKind::kTime, 0, 8639998}, {EventKind::kKey, 0, 57}, {EventKind::kTime, 1, 0},
              {EventKind::kKey, 3, 185},      {EventKind::kKey, 3, 1},  {EventKind::kTime, 3, 2}};
  // Must not be below the last event's frame, here 3, because Parse refuses a run that ends before
  // its last event.
  s.endFrame = 80;
  s.cut = true;
  return s;
}

// Compares field by field and in order, so two events swapped within one frame count as a
// difference. The size check comes first because the loop indexes b by a's length.
bool SameEvents(const std::vector<Event>& a, const std::vector<Event>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].frame != b[i].frame || a[i].value != b[i].value)
      return false;
  }
  return true;
}

TEST(Session, WhatIsWrittenReadsBackTheSame) {
  // Both values of the flag go through the whole round trip, replacing the one Example sets.
  for (const bool cut : {true, false}) {
    Session s = Example();
    s.cut = cut;
    const std::string text = capture::session::Format(s);
    // Finding the text with rfind limited to position 0 is a prefix test: the result is 0 only
    // when the text starts with these lines.
    EXPECT_EQ(text.rfind("quorvane98-session 1\nheap 300000\nclock 23:59:59.98\n", 0), 0u) << text;
    // The leading newline ties the match to the start of a line. The three events of frame 3 must
    // stand together in their order, with the time value 2 written as 00:00:00.02.
    EXPECT_NE(text.find("\nkey 3 185\nkey 3 1\ntime 3 00:00:00.02\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsound 48000 2 16 2\n"), std::string::npos) << text;
    Session back;
    std::string error;
    // Stops here on a refusal, since comparing the fields of a half-read session would only bury
    // the reason.
    ASSERT_TRUE(capture::session::Parse(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(back.heapBytes, s.heapBytes);
    EXPECT_EQ(back.startHundredths, s.startHundredths);
    EXPECT_EQ(back.outputAvailable, s.outputAvailable);
    EXPECT_EQ(back.outputNames, s.outputNames);
    EXPECT_EQ(back.menuKeys, s.menuKeys);
    // The sizes must agree before the lines below index into back.sounds.
    ASSERT_EQ(back.sounds.size(), s.sounds.size());
    EXPECT_EQ(back.sounds[0].format.rate, 22050);
    EXPECT_EQ(back.sounds[0].index, -1);
    EXPECT_EQ(back.sounds[1].format.bits, 16);
    EXPECT_EQ(back.sounds[1].index, 2);
    EXPECT_TRUE(SameEvents(back.events, s.events));
    EXPECT_EQ(back.endFrame, s.endFrame);
    EXPECT_EQ(back.cut, cut);
    // Writing the session again also catches differences in written fields that are not compared
    // one by one above, such as the channel count.
    EXPECT_EQ(capture::session::Format(back), text);
  }
}

TEST(Session, TimesOfDayBothWays) {
  const struct {
    const char* text;
    // For 01:02:03.04 the sum is 360000 + 12000 + 300 + 4 = 372304.
    uint32_t hundredths;
  } cases[] = {{"00:00:00.00", 0},
               {"12:00:00.00", 4320000},
               {"23:59:59.99", 8639999},
               {"01:02:03.04", 372304}};
  for (const auto& c : cases) {
    EXPECT_EQ(pc::FormatTimeOfDay(c.hundredths), c.text);
    // Starts at 1, which no case expects, so a parser that reports success without storing fails
    // even for midnight, whose value is 0.
    uint32_t back = 1;
    EXPECT_TRUE(pc::ParseTimeOfDay(c.text, back)) << c.text;
    EXPECT_EQ(back, c.hundredths) << c.text;
  }
  // Each field has a fixed width and an upper limit: 24 hours, 60 minutes and 60 seconds are
  // refused, and so are a one-digit hour, missing hundredths, a sign or other separators.
  for (const char* bad : {"24:00:00.00", "12:60:00.00", "12:00:60.00", "1:00:00.00", "12:00:00",
                          "12-00-00.00", "+2:00:00.00", "12:00:00.0a", ""}) {
    uint32_t back = 0;
    EXPECT_FALSE(pc::ParseTimeOfDay(bad, back)) << bad;
  }
}

// A well-formed head, to which the cases add their body.
constexpr char kBinary[] = "quorvane98-session 1\nheap 1\x00\x01\xff\n";
const std::string kHead =
    "quorvane98-session 1\nheap 655360\nclock 12:00:00.00\navailable 1\noutputs 1\noutput Sink\n";

TEST(Session, MalformedTextsAreRefusedWithTheLineAndTheReason) {
  const struct {
    const char* what;
    // A std::string and not a C string, because the binary case holds a zero byte that would
    // otherwise end the text early.
    std::string text;
    const char* error;  // the start of the message
  } cases[] = {
      {"empty", "", "not a quorvane98 session"},
      {"foreign first line", "P6\n320 200\n255\n", "not a quorvane98 session"},
      {"magic without version", "quorvane98-session\nheap 1\n", "not a quorvane98 session"},
      {"future version", "quorvane98-session 2\n", "version 2, newer than this program reads (1)"},
      {"version zero", "quorvane98-session 0\n", "line 1: 'quorvane98-session 0' has no valid"},
      {"version not a number", "quorvane98-session 1b\n", "line 1: "},
      {"huge version", "quorvane98-session 99999999999999999999999\n", "line 1: "},
      {"heap not a number", "quorvane98-session 1\nheap -5\n", "line 2: heap '-5' is not"},
      {"heap too large", "quorvane98-session 1\nheap 4294967296\n", "line 2: heap '4294967296'"},
      {"clock malformed", "quorvane98-session 1\nheap 1\nclock 25:00:00.00\n", "line 3: clock"},
      {"lines in the wrong place", "quorvane98-session 1\nclock 12:00:00.00\nheap 1\n",
       "line 2: 'clock 12:00:00.00' is not 'heap VALUE'"},
      {"available not 0 or 1", "quorvane98-session 1\nheap 1\nclock 12:00:00.00\navailable yes\n",
       "line 4: available"},
      {"too many outputs",
       "quorvane98-session 1\nheap 1\nclock 12:00:00.00\navailable 1\noutputs 65\n",
       "line 5: outputs '65' is not a count from 0 to 64"},
      {"fewer output lines than said",
       "quorvane98-session 1\nheap 1\nclock 12:00:00.00\navailable 1\noutputs 2\noutput Sink\n"
       "end 0\n",
       "line 7: 'end 0' is not 'output NAME'"},
      {"bad output line",
       "quorvane98-session 1\nheap 1\nclock 12:00:00.00\navailable 1\noutputs "
       "1\nsound 1 1 8 -1\nend 0\n",
       "line 6: 'sound 1 1 8 -1' is not 'output NAME'"},
      {"unknown line", kHead + "mouse 1 2\nend 0\n", "line 7: 'mouse 1 2' is not a line"},
      {"unknown menu key", kHead + "menu f1\nend 0\n", "line 7: 'menu f1' is not 'menu KEY'"},
      {"key byte too large", kHead + "key 5 256\nend 5\n", "line 7: 'key 5 256' is not"},
      {"key byte negative", kHead + "key 5 -1\nend 5\n", "line 7: 'key 5 -1' is not"},
      {"key frame huge", kHead + "key 99999999999999999999 1\nend 5\n", "line 7: 'key 999"},
      {"frame past four hours", kHead + "time 1008001 12:00:00.00\nend 1008001\n",
       "line 7: 'time 1008001 12:00:00.00' is not"},
      {"time malformed", kHead + "time 5 12:00:61.00\nend 5\n", "line 7: 'time 5 12:00:61.00'"},
      {"two spaces", kHead + "key  5 1\nend 5\n", "line 7: 'key  5 1' is not"},
      {"trailing space", kHead + "end 5 \n", "line 7: 'end 5 ' is not"},
      {"frames out of order", kHead + "key 9 57\ntime 8 12:00:00.00\nend 9\n",
       "line 8: frame 8 comes after frame 9"},
      {"end before the last frame", kHead + "key 9 57\nend 8\n",
       "line 8: the run ends at frame 8, before frame 9"},
      {"sound malformed", kHead + "sound 44100 3 16 -1\nend 0\n", "line 7: 'sound 44100 3 16 -1'"},
      {"sound of 12 bits", kHead + "sound 44100 2 12 -1\nend 0\n", "line 7: 'sound 44100 2 12"},
      {"truncated before the end line", kHead + "key 1 57\n",
       "truncated: the file ends before its end line"},
      {"truncated inside a line", kHead + "key 1 57\nend 4",
       "truncated: the file ends inside line 8"},
      {"truncated in the head", "quorvane98-session 1\nheap 655360\n",
       "truncated: the file ends before its end line"},
      {"more after the end", kHead + "end 0\nkey 1 1\n", "line 8: more after the end line"},
      {"binary garbage", std::string(kBinary, sizeof kBinary - 1), "line 2: a control byte"},
      {"carriage returns", "quorvane98-session 1\r\nheap 1\r\n", "line 1: "},
  };
  for (const auto& c : cases) {
    Session s;
    std::string error;
    EXPECT_FALSE(capture::session::Parse(c.text, s, error)) << c.what;
    // Only the start of the message is compared, so the cases fix the line and the reason but
    // leave the rest of the wording free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    // The message must stay on one line even when the refused text holds control bytes or carriage
    // returns.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line: " << error;
  }
}

TEST(Session, ALongLineIsQuotedShort) {
  Session s;
  std::string error;
  // The line of 100000 characters is complete and an end line follows, so its length alone does
  // not make the text truncated.
  EXPECT_FALSE(capture::session::Parse(kHead + std::string(100000, 'x') + "\nend 0\n", s, error));
  EXPECT_LT(error.size(), 200u) << error;
}

}  // namespace
