#include <windows.h>

#include "app/LocalTime.h"

namespace corvanel::app {

std::optional<LocalCalendar> ToLocalCalendar(std::time_t time) {
  LocalCalendar local;
  if (localtime_s(&local.fields, &time) != 0) return std::nullopt;
  std::tm utc{};
  if (gmtime_s(&utc, &time) != 0) return std::nullopt;
  // The offset is the local wall clock less UTC's, both read as UTC.
  std::tm wall = local.fields;
  wall.tm_isdst = 0;
  local.utcOffsetSeconds = static_cast<long>(_mkgmtime(&wall) - _mkgmtime(&utc));
  return local;
}

}  // namespace corvanel::app
