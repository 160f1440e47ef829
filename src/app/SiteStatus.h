#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/SiteHistory.h"

namespace corvanel::app {

// Where a site stands with each target, from its history: what the
// command line's status shows.
struct TargetStatus {
  std::string site;
  std::string target;
  std::int64_t acceptedToday = 0;
  std::int64_t acceptedWeek = 0;   // today and the 6 days before
  std::int64_t acceptedMonth = 0;  // today and the 29 days before
  std::int64_t acceptedAll = 0;
  // The quota the target told last, and when.
  std::optional<std::int64_t> quota{};
  std::optional<history::LocalSeconds> quotaTime{};
  // The backlog after the last run that planned, by reason; nullopt when no
  // run has planned.
  struct Backlog {
    std::int64_t overQuota = 0;
    std::int64_t cap = 0;
    std::int64_t deferred = 0;
    std::int64_t Total() const { return overQuota + cap + deferred; }
  };
  std::optional<Backlog> backlog{};
  // Days until the backlog is empty at the last 7 days' rate; nullopt when
  // it is empty or nothing was accepted in those days.
  std::optional<std::int64_t> daysToEmpty{};
  // What failed in the last 7 days, by reason, the most frequent first.
  struct Failure {
    std::string reason;
    std::int64_t count = 0;
    history::LocalSeconds lastTime = 0;
  };
  std::vector<Failure> failures{};
};

inline constexpr int kStatusWeek = 7;
inline constexpr int kStatusMonth = 30;

// Every target of the history (of `site` alone when it is given: its
// origin is compared, so any address of the site names it), by site and
// target name.
history::Result<std::vector<TargetStatus>> ReadStatus(history::SiteHistory& siteHistory,
                                                      history::LocalDay today,
                                                      const std::optional<std::string>& site = {});

}  // namespace corvanel::app
