#pragma once

#include <ctime>
#include <optional>
#include <string_view>

#include "history/LocalDays.h"

// When a page last changed, as its sitemap or its server says, in the site
// history's local time.
namespace corvanel::app {

// A sitemap's <lastmod>, a W3C date-time: "2024-03-01", "2024-03", "2024",
// or a date with "Thh:mm", "Thh:mm:ss" or "Thh:mm:ss.fraction" and a zone
// ("Z", "+08:00", "-05:00"). A date alone is that day's start, local time.
// nullopt for anything else.
std::optional<history::LocalSeconds> LocalTimeOfW3c(std::string_view text);

// A moment (seconds since 1970 UTC) as the local wall clock shows it.
std::optional<history::LocalSeconds> LocalTimeOf(std::time_t utc);

}  // namespace corvanel::app
