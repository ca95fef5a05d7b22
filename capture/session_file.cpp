// The session file: the text of a watched session (pc/session.h), written
// and read back.
//
// The text, one item a line, each line ended by a line feed:
//
//   quorvane98-session 1          the format and its version
//   heap BYTES                    the program's heap
//   clock HH:MM:SS.hh             the time of day at the start
//   available 0|1                 whether an audio output could be opened
//   outputs N                     the system's audio outputs, then N lines
//   output NAME                   (the rest of the line, printable bytes)
//   menu KEY                      a key the sound setup read (up, down, home,
//                                 end, enter, esc, end-of-input), in order
//   sound RATE CHANNELS BITS DEV  an audio output opened (DEV -1: the default)
//   key FRAME BYTE                the keyboard sent BYTE (a make code, or
//                                 make + 128) before frame FRAME was composed
//   time FRAME HH:MM:SS.hh        a time-of-day reading, taken at frame FRAME
//   end FRAMES | cut FRAMES       the run ended after FRAMES displayed frames,
//                                 by itself, or from outside
//
// After the outputs, menu, sound, key and time lines come in the order they
// happened (the frames of key and time lines never decrease); the end line
// is the last.
#include "capture/session_file.h"

#include <charconv>
#include <string>
#include <vector>

#include "os/number.h"
#include "pc/stopwatch.h"

namespace capture::session {

using pc::TextKey;
using pc::session::Event;
using pc::session::EventKind;
using pc::session::Session;
using pc::session::Sound;
using namespace pc::session;
using pc::AudioFormat;
using pc::FormatTimeOfDay;
using pc::ParseTimeOfDay;

namespace {

struct KeyName {
  TextKey key;
  std::string_view name;
};
constexpr KeyName kKeyNames[] = {
    {TextKey::kUp, "up"},
    {TextKey::kDown, "down"},
    {TextKey::kHome, "home"},
    {TextKey::kEnd, "end"},
    {TextKey::kEnter, "enter"},
    {TextKey::kEscape, "esc"},
    {TextKey::kEndOfInput, "end-of-input"},
};

void Append(std::string& out, uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// A whole decimal number of at most 19 digits, nothing else.
bool ParseUnsigned(std::string_view text, uint64_t largest, uint64_t& value) {
  return text.size() <= 19 && os::ParseDecimal(text, 0, largest, value);
}

// The words of a line, split at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (true) {
    const size_t space = line.find(' ', start);
    words.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next line without its line feed; false at the end of the text or
  // when the last line has none (a cut file).
  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const size_t feed = text_.find('\n', at_);
    ++number_;
    if (feed == std::string_view::npos) {
      unterminated_ = true;
      return false;
    }
    line = text_.substr(at_, feed - at_);
    at_ = feed + 1;
    return true;
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  bool Unterminated() const { return unterminated_; }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  int number_ = 0;
  bool unterminated_ = false;
};

std::string Quote(std::string_view line) {
  constexpr size_t kShown = 60;
  std::string quoted(1, '\'');
  quoted.append(line.substr(0, kShown));
  quoted.append(line.size() > kShown ? "...'" : "'");
  return quoted;
}

// A session's text being read: the lines so far, the message of the first
// fault.
struct Parsing {
  Reader reader;
  std::string& error;
  std::string_view line;
  uint64_t lastFrame = 0;  // the frame of the last key or time line
};

bool Fail(Parsing& p, const std::string& why) {
  p.error = "line " + std::to_string(p.reader.Number()) + ": " + why;
  return false;
}

// The next line into p.line: false at a cut file's end or a control byte.
bool NextLine(Parsing& p) {
  if (p.reader.Next(p.line)) {
    for (char c : p.line) {
      const auto byte = uint8_t(c);
      if (byte < 0x20 || byte == 0x7F) {
        p.error = "line " + std::to_string(p.reader.Number()) + ": a control byte: not a text file";
        return false;
      }
    }
    return true;
  }
  p.error = "truncated: the file ends " +
            std::string(p.reader.Unterminated() ? "inside line " + std::to_string(p.reader.Number())
                                                : "before its end line");
  return false;
}

// The size, and the first line: what the file is, before anything else is
// judged.
bool ParseFirstLine(std::string_view text, std::string& error) {
  if (text.size() > kLargestFileBytes) {
    error = "larger than a session can be (" + std::to_string(kLargestFileBytes) + " bytes)";
    return false;
  }
  const std::string_view first = text.substr(0, text.find('\n'));
  const std::string prefix = std::string(kMagic) + " ";
  if (first.substr(0, prefix.size()) != prefix) {
    error = "not a quorvane98 session (the first line is not '" + prefix + "VERSION')";
    return false;
  }
  uint64_t version = 0;
  if (!ParseUnsigned(first.substr(prefix.size()), ~uint64_t(0) >> 1, version) || version == 0) {
    error = "line 1: " + Quote(first) + " has no valid version number";
    return false;
  }
  if (version > uint64_t(kVersion)) {
    error = "version " + std::to_string(version) + ", newer than this program reads (" +
            std::to_string(kVersion) + ")";
    return false;
  }
  return true;
}

// The next line as "NAME VALUE".
bool Field(Parsing& p, std::string_view name, std::string_view& value) {
  if (!NextLine(p)) return false;
  const std::vector<std::string_view> words = Words(p.line);
  if (words.size() != 2 || words[0] != name)
    return Fail(p, Quote(p.line) + " is not '" + std::string(name) + " VALUE'");
  value = words[1];
  return true;
}

// The fixed head: heap, clock, available, outputs and their names.
bool ParseHead(Parsing& p, Session& s) {
  std::string_view value;
  uint64_t number = 0;
  if (!Field(p, "heap", value)) return false;
  if (!ParseUnsigned(value, 0xFFFFFFFFu, number))
    return Fail(p, "heap '" + std::string(value) + "' is not a number of bytes up to 4294967295");
  s.heapBytes = uint32_t(number);
  if (!Field(p, "clock", value)) return false;
  if (!ParseTimeOfDay(value, s.startHundredths))
    return Fail(p, "clock '" + std::string(value) + "' is not a time of day HH:MM:SS.hh");
  if (!Field(p, "available", value)) return false;
  if (value != "0" && value != "1") return Fail(p, "available is not 0 or 1");
  s.outputAvailable = value == "1";
  if (!Field(p, "outputs", value)) return false;
  if (!ParseUnsigned(value, kLargestOutputCount, number))
    return Fail(p, "outputs '" + std::string(value) + "' is not a count from 0 to " +
                       std::to_string(kLargestOutputCount));
  for (uint64_t i = 0; i < number; ++i) {
    if (!NextLine(p)) return false;
    const std::string_view line = p.line;
    if (line.substr(0, 7) != "output " || line.size() - 7 > kLargestNameBytes)
      return Fail(p, Quote(line) + " is not 'output NAME' (a name of at most " +
                         std::to_string(kLargestNameBytes) + " bytes)");
    s.outputNames.emplace_back(line.substr(7));
  }
  return true;
}

bool ParseMenuLine(Parsing& p, const std::vector<std::string_view>& words, Session& s) {
  bool known = false;
  for (const KeyName& k : kKeyNames) {
    if (words.size() == 2 && words[1] == k.name) {
      s.menuKeys.push_back(k.key);
      known = true;
    }
  }
  if (!known) return Fail(p, Quote(p.line) + " is not 'menu KEY' with a key of the setup");
  if (s.menuKeys.size() > kLargestMenuKeyCount)
    return Fail(p, "more setup keys than a session holds");
  return true;
}

bool ParseSoundLine(Parsing& p, const std::vector<std::string_view>& words, Session& s) {
  uint64_t rate = 0, channels = 0, bits = 0, index = 0;
  const bool defaultOutput = words.size() == 5 && words[4] == "-1";
  if (words.size() != 5 || !ParseUnsigned(words[1], 1000000, rate) || rate == 0 ||
      !ParseUnsigned(words[2], 2, channels) || channels == 0 ||
      !ParseUnsigned(words[3], 16, bits) || (bits != 8 && bits != 16) ||
      (!defaultOutput && !ParseUnsigned(words[4], kLargestOutputCount - 1, index)))
    return Fail(p, Quote(p.line) + " is not 'sound RATE CHANNELS BITS OUTPUT'");
  s.sounds.push_back(
      {true, AudioFormat{int(rate), int(channels), int(bits)}, defaultOutput ? -1 : int(index)});
  if (s.sounds.size() > kLargestSoundCount) return Fail(p, "more sound lines than a session holds");
  return true;
}

bool ParseEventLine(Parsing& p, const std::vector<std::string_view>& words, Session& s) {
  const bool key = words[0] == "key";
  uint64_t frame = 0, byte = 0;
  uint32_t hundredths = 0;
  if (words.size() != 3 || !ParseUnsigned(words[1], kLargestFrame, frame) ||
      (key ? !ParseUnsigned(words[2], 255, byte) : !ParseTimeOfDay(words[2], hundredths)))
    return Fail(p, Quote(p.line) + " is not " +
                       (key ? "'key FRAME BYTE' (a frame up to " + std::to_string(kLargestFrame) +
                                  ", a byte up to 255)"
                            : "'time FRAME HH:MM:SS.hh' (a frame up to " +
                                  std::to_string(kLargestFrame) + ")"));
  if (frame < p.lastFrame)
    return Fail(
        p, "frame " + std::to_string(frame) + " comes after frame " + std::to_string(p.lastFrame));
  p.lastFrame = frame;
  s.events.push_back(
      {key ? EventKind::kKey : EventKind::kTime, frame, key ? uint32_t(byte) : hundredths});
  if (s.events.size() > kLargestEventCount) return Fail(p, "more events than a session holds");
  return true;
}

bool ParseEndLine(Parsing& p, const std::vector<std::string_view>& words, Session& s) {
  uint64_t number = 0;
  if (words.size() != 2 || !ParseUnsigned(words[1], kLargestFrame, number))
    return Fail(p, Quote(p.line) + " is not 'end FRAMES' or 'cut FRAMES' (at most " +
                       std::to_string(kLargestFrame) + ")");
  if (number < p.lastFrame)
    return Fail(p, "the run ends at frame " + std::to_string(number) + ", before frame " +
                       std::to_string(p.lastFrame));
  s.endFrame = number;
  s.cut = words[0] == "cut";
  return true;
}

// One line of the body; `ended` at the end line.
bool ParseBodyLine(Parsing& p, Session& s, bool& ended) {
  const std::vector<std::string_view> words = Words(p.line);
  const std::string_view kind = words[0];
  if (kind == "menu") return ParseMenuLine(p, words, s);
  if (kind == "sound") return ParseSoundLine(p, words, s);
  if (kind == "key" || kind == "time") return ParseEventLine(p, words, s);
  if (kind == "end" || kind == "cut") {
    ended = true;
    return ParseEndLine(p, words, s);
  }
  return Fail(p, Quote(p.line) + " is not a line of a session");
}

}  // namespace

std::string Format(const Session& s) {
  std::string out;
  out.reserve(128 + 24 * s.events.size());
  out += kMagic;
  out += ' ';
  Append(out, kVersion);
  out += "\nheap ";
  Append(out, s.heapBytes);
  out += "\nclock " + FormatTimeOfDay(s.startHundredths);
  out += s.outputAvailable ? "\navailable 1" : "\navailable 0";
  out += "\noutputs ";
  Append(out, s.outputNames.size());
  out += '\n';
  for (const std::string& name : s.outputNames) out += "output " + name + "\n";
  for (TextKey key : s.menuKeys) {
    for (const KeyName& k : kKeyNames) {
      if (k.key == key) out += "menu " + std::string(k.name) + "\n";
    }
  }
  for (const Sound& sound : s.sounds) {
    out += "sound ";
    Append(out, uint64_t(sound.format.rate));
    out += ' ';
    Append(out, uint64_t(sound.format.channels));
    out += ' ';
    Append(out, uint64_t(sound.format.bits));
    out += ' ';
    out += sound.index < 0 ? "-1" : std::to_string(sound.index);
    out += '\n';
  }
  for (const Event& e : s.events) {
    out += e.kind == EventKind::kKey ? "key " : "time ";
    Append(out, e.frame);
    out += ' ';
    if (e.kind == EventKind::kKey) {
      Append(out, e.value);
    } else {
      out += FormatTimeOfDay(e.value);
    }
    out += '\n';
  }
  out += s.cut ? "cut " : "end ";
  Append(out, s.endFrame);
  out += '\n';
  return out;
}

bool Parse(std::string_view text, Session& s, std::string& error) {
  s = Session{};
  Parsing p{Reader(text), error, {}, 0};
  if (!ParseFirstLine(text, error) || !NextLine(p) || !ParseHead(p, s)) return false;
  // The body, in the order things happened, to the end line.
  bool ended = false;
  while (!ended) {
    if (!NextLine(p) || !ParseBodyLine(p, s, ended)) return false;
  }
  if (!p.reader.AtEnd()) {
    p.reader.Next(p.line);
    return Fail(p, "more after the end line");
  }
  return true;
}

}  // namespace capture::session
