#pragma once

#include <ctime>
#include <optional>

// The calendar of the local time zone, which each system reaches its own way.
namespace corvanel::app {

struct LocalCalendar {
  std::tm fields{};           // as std::localtime fills it
  long utcOffsetSeconds = 0;  // east of UTC, daylight saving included
};

// Nothing when the system cannot place `time` in its calendar.
std::optional<LocalCalendar> ToLocalCalendar(std::time_t time);

}  // namespace corvanel::app
