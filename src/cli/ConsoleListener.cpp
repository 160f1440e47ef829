#include "cli/ConsoleListener.h"

#include "app/RunTexts.h"
#include "text/Text.h"

namespace corvanel::cli {

ConsoleListener::ConsoleListener(Console& console, std::string_view command,
                                 CrawlProgress::Lines crawlLines, app::RunReport* report)
    : m_console(console),
      m_prefix("corvanel-cli " + std::string(command) + ": "),
      m_crawlProgress(console, crawlLines),
      m_report(report) {}

void ConsoleListener::OnInputRefused(app::InputProblem problem) {
  // A message box's lines become lines of standard error.
  for (const text::Text& line : text::Split(app::texts::InputRefused(problem), "\r\n")) {
    m_console.Err(Printable(line));
  }
}

void ConsoleListener::OnPhase(app::RunPhase phase) {
  const std::lock_guard lock(m_mutex);
  m_walking = phase == app::RunPhase::kWalking;
  if (m_walking) ShowStatus();
  // The end of a run: the status line has had its day.
  if (phase == app::RunPhase::kEnded) m_console.EndStatus();
}

void ConsoleListener::OnCounter(app::Counter /*changed*/, const app::RunCounters& now) {
  // Only a terminal's status line shows them, and a run tells several a URL.
  if (!m_console.Live()) return;
  const std::lock_guard lock(m_mutex);
  m_counters = now;
  if (m_walking) ShowStatus();
}

void ConsoleListener::OnActivity(const text::Text& timeText, const text::Text& message) {
  m_console.OutFields(timeText, message);
}

void ConsoleListener::OnUrlDone(const app::UrlOutcome& outcome) {
  if (m_report != nullptr) m_report->Record(outcome);
}

void ConsoleListener::OnSitemapProblem(const crawler::SitemapProblem& problem, Severity severity) {
  const std::string_view kind = severity == Severity::kFatal ? "--sitemap: " : "warning: ";
  m_console.Err(m_prefix + std::string(kind) + PrintableUtf8(problem.message));
}

void ConsoleListener::OnPageFetched(std::string_view pageUrl, int status,
                                    std::size_t linksHarvested) {
  m_crawlProgress.OnPageFetched(pageUrl, status, linksHarvested);
}

void ConsoleListener::OnListGrown(std::size_t listSize) { m_crawlProgress.OnListGrown(listSize); }

void ConsoleListener::OnPageProblem(std::string_view pageUrl, std::string_view problem) {
  // A page that timed out or was cut at the size limit is worth knowing of:
  // its links are missing from the list, or some of them.
  m_console.Err(m_prefix + "warning: " + Printable(pageUrl) + ": " + PrintableUtf8(problem));
}

void ConsoleListener::ShowStatus() {
  if (!m_console.Live()) return;  // only a terminal shows it
  const auto number = [](std::int32_t value) { return std::to_string(value); };
  m_console.Status("pushing: " + number(m_counters.succeeded) + "/" + number(m_counters.found) +
                   " done, " + number(m_counters.pushed) + " sent, quota left " +
                   number(m_counters.remainingQuota));
}

}  // namespace corvanel::cli
