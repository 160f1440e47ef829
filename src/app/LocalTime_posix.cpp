#include "app/LocalTime.h"

namespace corvanel::app {

std::optional<LocalCalendar> ToLocalCalendar(std::time_t time) {
  LocalCalendar local;
  if (localtime_r(&time, &local.fields) == nullptr) return std::nullopt;
  local.utcOffsetSeconds = local.fields.tm_gmtoff;
  return local;
}

}  // namespace corvanel::app
