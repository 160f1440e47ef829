/*
 * Converts between calendar dates, day numbers and their texts by integer arithmetic alone,
 * without the system's time zone or locale. Both directions count in years that begin in March and
 * in eras of 400 years, so the two must be changed together. The text functions build on them, and
 * DayFromText uses the way back to check its own result.
 */
#include "history/LocalDays.h"

#include <cstdio>

namespace corvanel::history {

// Howard Hinnant's days-from-civil and civil-from-days.
LocalDay DayFromCivil(int year, int month, int day) {
  // January and February belong to the year before, which puts the leap day at the year's end. For
  // 2024-03-01, y is 2024, era 5, yearOfEra 24, dayOfYear 0 and dayOfEra 8766; 5 * 146097 + 8766 -
  // 719468 gives day 19783.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  // Division truncates towards zero, so negative years are shifted first to round down: y = -1
  // gives era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDay(LocalDay day) {
  const std::int64_t z = day + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const auto d = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const auto y = static_cast<int>(yearOfEra + era * 400 + (m <= 2 ? 1 : 0));
  return {y, m, d};
}

std::string DayText(LocalDay day) {
  const CivilDate date = CivilFromDay(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::optional<LocalDay> DayFromText(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  int part = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      ++part;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    parts[part] = parts[part] * 10 + (text[i] - '0');
  }
  const int year = parts[0];
  const int month = parts[1];
  const int day = parts[2];
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const LocalDay result = DayFromCivil(year, month, day);
  // 2024-02-30 is no date: it would come back as another.
  const CivilDate back = CivilFromDay(result);
  // Also the upper limit for the day, which was not tested above: 2023-04-31 comes back as 05-01.
  // The year needs no comparison, since a day of at most 99 always lands in another month first.
  if (back.month != month || back.day != day) return std::nullopt;
  return result;
}

std::string TimeText(LocalSeconds time) {
  const LocalDay day = DayOf(time);
  // DayOf rounds down, so this is 0 to 86399 before 1970 too: time -1 is day -1 and second 86399,
  // 23:59:59.
  const LocalSeconds ofDay = time - DayStart(day);
  char text[48];
  std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", DayText(day).c_str(),
                static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                static_cast<int>(ofDay % 60));
  return text;
}

}  // namespace corvanel::history
