#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The history's clock: local wall-clock time as seconds since 1970-01-01
// 00:00 local time, and local days counted from that day. The daily files are
// named by the local date, and so are the history's days: day N of the
// history is the file of the date DayText(N).
namespace corvanel::history {

using LocalSeconds = std::int64_t;
using LocalDay = std::int64_t;

inline constexpr LocalSeconds kSecondsPerDay = 86400;

constexpr LocalDay DayOf(LocalSeconds time) {
  return time >= 0 ? time / kSecondsPerDay : -((-time + kSecondsPerDay - 1) / kSecondsPerDay);
}
constexpr LocalSeconds DayStart(LocalDay day) { return day * kSecondsPerDay; }
// The day's last second: when an acceptance known only by its day took place,
// as far as a later modification is concerned.
constexpr LocalSeconds DayEnd(LocalDay day) { return DayStart(day) + kSecondsPerDay - 1; }

// The day of a civil date (proleptic Gregorian), and back.
LocalDay DayFromCivil(int year, int month, int day);
struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};
CivilDate CivilFromDay(LocalDay day);

// "2024-03-01".
std::string DayText(LocalDay day);
// The day of a "yyyy-MM-dd" text; nullopt for anything else.
std::optional<LocalDay> DayFromText(std::string_view text);

// "2024-03-01 15:07:09".
std::string TimeText(LocalSeconds time);

}  // namespace corvanel::history
