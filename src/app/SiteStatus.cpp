/*
 * Boils a site history down to one status per target. For each target the day rows are read first,
 * giving the accepted sums, the last quota and the last backlog; the days to empty follow from two
 * of these, and the failures are read and merged last. An error from any of the reads is returned
 * at once, without the statuses gathered so far.
 */
#include "app/SiteStatus.h"

#include <algorithm>
#include <limits>
#include <map>

namespace corvanel::app {

history::Result<std::vector<TargetStatus>> ReadStatus(history::SiteHistory& siteHistory,
                                                      history::LocalDay today,
                                                      const std::optional<std::string>& site) {
  history::Result<std::vector<history::SiteHistory::TargetRow>> targets = siteHistory.Targets();
  if (!targets) return targets.Error();
  // Reduced to the same form as the stored site names. A site that matches no target gives an
  // empty list, not an error.
  const std::string wanted = site.has_value() ? history::SiteOf(*site) : std::string();
  std::vector<TargetStatus> statuses;
  for (const history::SiteHistory::TargetRow& target : *targets) {
    if (site.has_value() && target.site != wanted) continue;
    // From the lowest day there is, so that acceptedAll covers the whole history; the shorter sums
    // are picked out of the same rows.
    history::Result<std::vector<history::SiteHistory::Day>> days =
        siteHistory.Days(target.id, std::numeric_limits<history::LocalDay>::min(), today);
    if (!days) return days.Error();
    TargetStatus status{.site = target.site, .target = target.name};
    for (const history::SiteHistory::Day& day : *days) {
      status.acceptedAll += day.accepted;
      // The strict comparison makes the span include today: with today at day 100, days 71 to 100
      // count, which is 30 days.
      if (day.day > today - kStatusMonth) status.acceptedMonth += day.accepted;
      if (day.day > today - kStatusWeek) status.acceptedWeek += day.accepted;
      if (day.day == today) status.acceptedToday += day.accepted;
      // Later rows overwrite earlier ones, so the last row that holds a quota decides, and its
      // time goes with it.
      if (day.remain.has_value()) {
        status.quota = day.remain;
        status.quotaTime = day.remainTime;
      }
      // One count is enough to show that a run planned. The backlog is replaced whole, so a
      // missing count becomes 0 and not an older row's number.
      if (day.backlogOverQuota || day.backlogCap || day.backlogDeferred) {
        status.backlog = TargetStatus::Backlog{.overQuota = day.backlogOverQuota.value_or(0),
                                               .cap = day.backlogCap.value_or(0),
                                               .deferred = day.backlogDeferred.value_or(0)};
      }
    }
    if (status.backlog.has_value() && status.backlog->Total() > 0 && status.acceptedWeek > 0) {
      // The backlog over the daily rate, rounded up.
      status.daysToEmpty =
          (status.backlog->Total() * kStatusWeek + status.acceptedWeek - 1) / status.acceptedWeek;
    }

    // Starts at today - 6, the first day that acceptedWeek counts too.
    history::Result<std::vector<history::SiteHistory::Failure>> failures =
        siteHistory.Failures(target.id, today - kStatusWeek + 1, today);
    if (!failures) return failures.Error();
    std::map<std::string, TargetStatus::Failure> byReason;
    for (const history::SiteHistory::Failure& failure : *failures) {
      // A reason met for the first time starts from a count and a time of 0.
      TargetStatus::Failure& sum = byReason[failure.reason];
      sum.reason = failure.reason;
      sum.count += failure.count;
      sum.lastTime = std::max(sum.lastTime, failure.lastTime);
    }
    // The map hands the reasons over in alphabetical order, and the stable sort keeps that order
    // among equal counts.
    for (auto& [reason, failure] : byReason) status.failures.push_back(std::move(failure));
    std::stable_sort(status.failures.begin(), status.failures.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
    statuses.push_back(std::move(status));
  }
  std::stable_sort(statuses.begin(), statuses.end(), [](const auto& a, const auto& b) {
    return std::tie(a.site, a.target) < std::tie(b.site, b.target);
  });
  return statuses;
}

}  // namespace corvanel::app
