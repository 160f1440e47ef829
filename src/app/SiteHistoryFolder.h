#pragma once

#include <filesystem>
#include <span>

#include "app/DailyLedgers.h"
#include "history/SiteHistory.h"

namespace corvanel::app {

// Every target's daily file and its name in the site history.
std::span<const LedgerName> TargetLedgers();

// The history's clock for the clock's automation date (local time).
history::LocalSeconds LocalSecondsOf(double automationDate);

// The site history of a log folder, filled from and kept up with the daily
// files of every target there (history::SiteHistory::Open), and of `more`
// (a run's own targets).
history::Result<history::SiteHistory::Opened> OpenSiteHistory(
    const std::filesystem::path& folder, std::span<const LedgerName> more = {});

}  // namespace corvanel::app
