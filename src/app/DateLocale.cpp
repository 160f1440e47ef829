#include "app/DateLocale.h"

namespace corvanel::app {

DateLocale DateLocale::English() {
  return DateLocale{
      "AM",
      "PM",
      "A.D.",
      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"},
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
  };
}

DateLocale DateLocale::User() {
  std::optional<DateLocale> names = FromSystem("");
  return names ? *names : English();
}

}  // namespace corvanel::app
