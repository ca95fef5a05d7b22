// The time of day from the backend's clock (and as hundredths and text),
// and the ten stopwatches.
#include "pc/state.h"
#include "pc/stopwatch.h"

namespace pc {

Stopwatch stopwatches[11];

TimeOfDay ReadTimeOfDay() {
  // Before the host has started the PC there is no clock: midnight. A
  // replayed session gives its readings, in order.
  TimeOfDay t{0, 0, 0, 0};
  if (detail::sessionReplaying && detail::ReplayedTimeOfDay(t)) {
  } else if (detail::initialised) {
    t = detail::backend.clock->timeOfDay();
  }
  if (detail::sessionRecording) detail::NoteSessionTime(t);
  return t;
}

uint32_t HundredthsOf(const TimeOfDay& t) {
  return ((uint32_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

TimeOfDay TimeOfDayFrom(uint32_t h) {
  return TimeOfDay{uint16_t(h / 360000), uint16_t(h / 6000 % 60), uint16_t(h / 100 % 60),
                   uint16_t(h % 100)};
}

std::string FormatTimeOfDay(uint32_t hundredths) {
  const uint32_t t = hundredths % kHundredthsPerDay;
  const unsigned fields[4] = {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100};
  std::string text = "00:00:00.00";
  for (int i = 0; i < 4; ++i) {
    text[size_t(3 * i)] = char('0' + fields[i] / 10);
    text[size_t(3 * i + 1)] = char('0' + fields[i] % 10);
  }
  return text;
}

bool ParseTimeOfDay(std::string_view text, uint32_t& hundredths) {
  static constexpr std::string_view kShape = "00:00:00.00";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  auto field = [&](size_t at) {
    return unsigned(text[at] - '0') * 10 + unsigned(text[at + 1] - '0');
  };
  const unsigned h = field(0), m = field(3), s = field(6), c = field(9);
  if (h > 23 || m > 59 || s > 59) return false;
  hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
  return true;
}

double SecondsOfDay(const TimeOfDay& t) {
  return double(t.hour) * 3600.0 + double(t.minute) * 60.0 + double(t.second) +
         double(t.hundredths) / 100.0;
}

namespace {
// Reads the time of day into the four time fields of `s`; returns it in seconds.
double ReadIntoStopwatch(Stopwatch& s) {
  const TimeOfDay t = ReadTimeOfDay();
  s.hour = t.hour;
  s.minute = t.minute;
  s.second = t.second;
  s.hundredths = t.hundredths;
  return SecondsOfDay(t);
}
}  // namespace

void StartStopwatch(uint16_t n) {
  stopwatches[n].startSeconds = ReadIntoStopwatch(stopwatches[n]);
}

double StopwatchElapsed(uint16_t n) {
  Stopwatch& s = stopwatches[n];
  s.lastSeconds = ReadIntoStopwatch(s);
  double elapsed = s.lastSeconds - s.startSeconds;
  if (elapsed < 0.0) elapsed += 86400.0;  // read after midnight
  return elapsed;
}

}  // namespace pc
