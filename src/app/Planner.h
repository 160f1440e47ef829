#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "history/SiteHistory.h"

// The order in which one target spends its quota: what it lacks first.
namespace corvanel::app {

// One address a target's plan weighs: a list entry, or an address of the
// target's backlog that today's list lacks.
struct PlanCandidate {
  // The list's order: the place in the list, backlog entries after the list
  // (ties are broken by it).
  std::size_t discovery = 0;
  // What the source tells now (a sitemap's <lastmod>, a page's
  // Last-Modified), else what the history knew.
  std::optional<history::LocalSeconds> lastModified;
  // Its row at the target (not known: never seen); the caller keeps it.
  const history::SiteHistory::AddressState* state = nullptr;
};

// Why an address is in the plan.
enum class PlanWhy {
  kNew,      // never accepted by the target
  kChanged,  // modified after its last acceptance
  kRepush,   // accepted longest ago, and --repush-after says it is due again
};

struct PlanOptions {
  // Send again what the target accepted at least this many days ago.
  std::optional<int> repushAfterDays;
};

struct TargetPlan {
  struct Entry {
    std::size_t candidate = 0;  // index into the candidates
    PlanWhy why = PlanWhy::kNew;
  };
  // What to send, in order: never accepted first (newest modification first
  // where one is known, the newest found next, then the list's order); then
  // what changed after its last acceptance (newest first); then, when due,
  // what was accepted longest ago. The quota and --max cut it while the run
  // sends.
  std::vector<Entry> order;
  // Accepted before and not modified since: not sent again.
  std::size_t upToDate = 0;
};

TargetPlan PlanTarget(std::span<const PlanCandidate> candidates, const PlanOptions& options,
                      history::LocalSeconds now);

}  // namespace corvanel::app
