// Ten numbered wall-clock stopwatches, measuring in seconds from the time of
// day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

struct TimeOfDay {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t hundredths;
};

struct Stopwatch {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t hundredths;
  double startSeconds;
  double lastSeconds;
};

// Records 1 to 10 live at indexes 1 to 10; index 0 is unused.
extern Stopwatch stopwatches[11];

// The time of day from the backend's clock (local time, or the headless
// virtual clock).
TimeOfDay ReadTimeOfDay();

double SecondsOfDay(const TimeOfDay& time);

// Hundredths of a second since midnight, below kHundredthsPerDay, and back.
constexpr uint32_t kHundredthsPerDay = 24u * 360000u;
uint32_t HundredthsOf(const TimeOfDay& time);
TimeOfDay TimeOfDayFrom(uint32_t hundredths);

// "HH:MM:SS.hh" of hundredths since midnight, and back (false when malformed).
std::string FormatTimeOfDay(uint32_t hundredths);
bool ParseTimeOfDay(std::string_view text, uint32_t& hundredths);

// Reads the time of day into stopwatch n (1..10) and makes it the start.
void StartStopwatch(uint16_t n);

// Reads the time of day into stopwatch n and returns the seconds since its
// start. A reading past midnight is corrected by a day.
double StopwatchElapsed(uint16_t n);

}  // namespace pc
