#pragma once

#include <optional>
#include <string>

#include "history/SiteHistory.h"

namespace corvanel::app {

struct HistoryReportOptions {
  history::LocalDay today = 0;
  int days = 30;                    // the report's days, today the last
  std::optional<std::string> site;  // only this site (any of its addresses names it)
};

// One HTML page, whole in itself (no script, font, style sheet or picture
// from elsewhere; the charts are inline SVG), that a site owner reads at a
// glance: per site, what each target accepted per day (bars), the quota it
// had left per day and the backlog over time (lines), the failures by reason
// (bars), and the tables behind them. Every chart element carries its
// numbers in data-* attributes (data-target, data-day, data-value) for
// programs that read the page.
history::Result<std::string> HistoryReportHtml(history::SiteHistory& siteHistory,
                                               const HistoryReportOptions& options);

}  // namespace corvanel::app
