#pragma once

#include <ctime>
#include <mutex>

namespace corvanel::app {

// The current local date-time as an automation date (days since 30 December
// 1899, the fraction being the time of day). Passed in so tests can fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  double Now() const override;

 private:
  // The last second read and its local time: a run stamps thousands of
  // entries a second, and the conversion to local time is not free.
  mutable std::mutex m_mutex;
  mutable std::time_t m_lastSecond = -1;
  mutable double m_lastNow = 0;
};

}  // namespace corvanel::app
