/*
 * Opens a log folder's site history over a reader of its daily files, and turns automation dates
 * into the history's seconds. One fixed table of ledgers serves both the callers who ask for the
 * list and the reader, which a run's own ledgers can extend.
 */
#include "app/SiteHistoryFolder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/PushLog.h"

namespace corvanel::app {
namespace {

// Every target's (the run targets' Name and LedgerSuffix).
constexpr LedgerName kLedgers[] = {{kPushLogSuffix, "interface"},
                                   {kFastLogSuffix, "fast"},
                                   {kIndexNowLogSuffix, "indexnow"},
                                   {kBingLogSuffix, "bing"}};

// Days from the automation dates' day 0 (30 December 1899) to 1 January 1970.
constexpr double kUnixEpochAutomationDate = 25569;

}  // namespace

std::span<const LedgerName> TargetLedgers() { return kLedgers; }

history::LocalSeconds LocalSecondsOf(double automationDate) {
  // Rounded, as a fraction of a day held in a double seldom falls exactly on a second: 25569.5
  // gives 0.5 days, 43200 seconds.
  return static_cast<history::LocalSeconds>(
      std::llround((automationDate - kUnixEpochAutomationDate) * history::kSecondsPerDay));
}

history::Result<history::SiteHistory::Opened> OpenSiteHistory(const std::filesystem::path& folder,
                                                              std::span<const LedgerName> more) {
  std::vector<LedgerName> ledgers(kLedgers, kLedgers + std::size(kLedgers));
  // The suffix alone tells whether a ledger is known: one already in the list keeps its name
  // there, and a suffix repeated in `more` is added once.
  for (const LedgerName& ledger : more) {
    const bool known = std::any_of(ledgers.begin(), ledgers.end(),
                                   [&](const LedgerName& l) { return l.suffix == ledger.suffix; });
    if (!known) ledgers.push_back(ledger);
  }
  DailyLedgers reader(folder, ledgers);
  return history::SiteHistory::Open(folder, reader);
}

}  // namespace corvanel::app
