#include "web/HttpDate.h"

#include <array>
#include <chrono>

namespace corvanel::web {
namespace {

std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> HttpDateSeconds(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": 29 bytes, every field in its place.
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  unsigned month = 0;
  while (month < kMonths.size() && kMonths[month] != text.substr(8, 3)) ++month;
  const std::optional<int> day = Digits(text, 5, 2);
  const std::optional<int> year = Digits(text, 12, 4);
  const std::optional<int> hour = Digits(text, 17, 2);
  const std::optional<int> minute = Digits(text, 20, 2);
  const std::optional<int> second = Digits(text, 23, 2);
  if (month == kMonths.size() || !day || !year || !hour || !minute || !second || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(month + 1),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  const std::chrono::sys_days days(date);
  return std::int64_t{days.time_since_epoch().count()} * 86400 + *hour * 3600 + *minute * 60 +
         *second;
}

}  // namespace corvanel::web
