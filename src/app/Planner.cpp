/*
 * Sorts a target's candidates into three groups, never accepted, changed since acceptance and due
 * again, and counts the rest as up to date. Each group is ordered by its own key, then the groups
 * are joined in that priority. Entries carry indexes into the caller's span, not copies of the
 * candidates.
 */
#include "app/Planner.h"

#include <algorithm>
#include <tuple>

namespace corvanel::app {

TargetPlan PlanTarget(std::span<const PlanCandidate> candidates, const PlanOptions& options,
                      history::LocalSeconds now) {
  TargetPlan plan;
  std::vector<TargetPlan::Entry> fresh;
  std::vector<TargetPlan::Entry> changed;
  std::vector<TargetPlan::Entry> due;
  // With 7 days set, an acceptance exactly 7 days old is already due, since the test below
  // includes the limit. Without the option nothing falls due.
  const std::optional<history::LocalSeconds> dueBefore =
      options.repushAfterDays.has_value()
          ? std::optional(now -
                          history::LocalSeconds{*options.repushAfterDays} * history::kSecondsPerDay)
          : std::nullopt;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    const PlanCandidate& candidate = candidates[index];
    // The state pointer is followed unchecked, so every candidate must have one.
    const std::optional<history::LocalSeconds>& accepted = candidate.state->lastAccepted;
    if (!accepted.has_value()) {
      fresh.push_back({index, PlanWhy::kNew});
    } else if (candidate.lastModified.has_value() && *candidate.lastModified > *accepted) {
      // A modification time equal to the acceptance time does not count as a change.
      changed.push_back({index, PlanWhy::kChanged});
    } else if (dueBefore.has_value() && *accepted <= *dueBefore) {
      due.push_back({index, PlanWhy::kRepush});
    } else {
      ++plan.upToDate;
    }
  }
  const auto at = [&](const TargetPlan::Entry& entry) -> const PlanCandidate& {
    return candidates[entry.candidate];
  };
  // Never accepted: a known modification time first, newest first; then the
  // newest found (a page that appeared today before those waiting since an
  // earlier run); then the list's order.
  std::stable_sort(fresh.begin(), fresh.end(), [&](const auto& a, const auto& b) {
    const PlanCandidate& x = at(a);
    const PlanCandidate& y = at(b);
    const auto key = [now](const PlanCandidate& c) {
      // An address not seen before counts as found now, ahead of those first seen earlier.
      const history::LocalSeconds found = c.state->known ? c.state->firstSeen : now;
      // Tuples compare in ascending order: false sorts before true, and negated times put the
      // newest first.
      return std::tuple(!c.lastModified.has_value(), -c.lastModified.value_or(0), -found,
                        c.discovery);
    };
    return key(x) < key(y);
  });
  std::stable_sort(changed.begin(), changed.end(), [&](const auto& a, const auto& b) {
    // Only candidates with a modification time entered this group, so the dereference holds.
    return std::tuple(-*at(a).lastModified, at(a).discovery) <
           std::tuple(-*at(b).lastModified, at(b).discovery);
  });
  std::stable_sort(due.begin(), due.end(), [&](const auto& a, const auto& b) {
    // Not negated, so the oldest acceptance comes first.
    return std::tuple(*at(a).state->lastAccepted, at(a).discovery) <
           std::tuple(*at(b).state->lastAccepted, at(b).discovery);
  });
  plan.order.reserve(fresh.size() + changed.size() + due.size());
  for (const auto* group : {&fresh, &changed, &due}) {
    plan.order.insert(plan.order.end(), group->begin(), group->end());
  }
  return plan;
}

}  // namespace corvanel::app
