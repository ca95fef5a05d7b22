// The time of day from the backend's clock, and the ten stopwatches.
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
