#include "app/SiteHistoryFolder.h"

#include <cmath>

#include "app/PushLog.h"

namespace corvanel::app {
namespace {

constexpr LedgerName kLedgers[] = {{kPushLogSuffix, "interface"}, {kIndexNowLogSuffix, "indexnow"}};

// Days from the automation dates' day 0 (30 December 1899) to 1 January 1970.
constexpr double kUnixEpochAutomationDate = 25569;

}  // namespace

std::span<const LedgerName> TargetLedgers() { return kLedgers; }

history::LocalSeconds LocalSecondsOf(double automationDate) {
  return static_cast<history::LocalSeconds>(
      std::llround((automationDate - kUnixEpochAutomationDate) * history::kSecondsPerDay));
}

history::Result<history::SiteHistory::Opened> OpenSiteHistory(const std::filesystem::path& folder) {
  DailyLedgers ledgers(folder, TargetLedgers());
  return history::SiteHistory::Open(folder, ledgers);
}

}  // namespace corvanel::app
