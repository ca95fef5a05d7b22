// The time of day from the backend's clock, and the ten stopwatches.
#include <time.h>

#include <chrono>

#include "platform/common.h"
#include "platform/stopwatch.h"

namespace platform {

Stopwatch stopwatches[11];

namespace detail {

TimeOfDay LocalTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local;
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  const auto centis =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000 / 10;
  TimeOfDay t;
  t.hour = uint16_t(local.tm_hour);
  t.minute = uint16_t(local.tm_min);
  t.second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.hundredths = uint16_t(centis < 0 ? 0 : centis);
  return t;
}

}  // namespace detail

TimeOfDay ReadTimeOfDay() {
  return detail::initialised ? detail::backend.clock->timeOfDay() : detail::LocalTimeOfDay();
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

}  // namespace platform
