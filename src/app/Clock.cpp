#include "app/Clock.h"

#include <ctime>

#include "app/DateTimeFormat.h"
#include "app/LocalTime.h"

namespace corvanel::app {

double SystemClock::Now() const {
  const std::time_t second = std::time(nullptr);
  const std::lock_guard lock(m_mutex);
  if (second == m_lastSecond) return m_lastNow;
  const std::optional<LocalCalendar> calendar = ToLocalCalendar(second);
  if (!calendar) return 0;
  const std::tm& local = calendar->fields;
  // Whole seconds only: formatting rounds to the second, and a fraction could
  // round a time up past the second the clock shows.
  m_lastNow = CalendarToAutomationDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour, local.tm_min, local.tm_sec);
  m_lastSecond = second;
  return m_lastNow;
}

}  // namespace corvanel::app
