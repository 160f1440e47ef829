#include "cli/ConsoleListener.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/RunTexts.h"
#include "cli/PushTargets.h"
#include "submit/Endpoint.h"
#include "text/Text.h"

namespace corvanel::cli {

web::RequestWatcher RequestLines(Console& console, std::vector<std::string> secrets) {
  std::erase_if(secrets, [](const std::string& secret) { return secret.empty(); });
  return [&console, secrets = std::move(secrets)](const web::RequestSeen& request) {
    text::Text url(request.url);
    for (const std::string& secret : secrets) url = submit::MaskSecret(url, secret);
    const std::string answer = request.status != 0
                                   ? "HTTP " + std::to_string(request.status)
                                   : std::string(web::DescribeFailure(request.failure));
    console.Err("request: " + std::string(request.method) + " " + PrintableUtf8(url) + " (" +
                answer + ", " + std::to_string(request.time.count()) + " ms)");
  };
}

ConsoleListener::ConsoleListener(Console& console, std::string_view command,
                                 CrawlProgress::Lines crawlLines, app::RunReport* report)
    : m_console(console),
      m_prefix("corvanel-cli " + std::string(command) + ": "),
      m_crawlProgress(console, crawlLines),
      m_report(report) {}

ConsoleListener::~ConsoleListener() { SayUnshownWarnings(); }

void ConsoleListener::Warn(const std::string& kind, std::string_view what,
                           const std::string& line) {
  {
    const std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_warnings.begin(), m_warnings.end(),
                              [&](const WarningKind& w) { return w.kind == kind; });
    if (found == m_warnings.end()) {
      m_warnings.push_back({kind, std::string(what), 0});
      found = m_warnings.end() - 1;
    }
    // An index naming 800,000 sitemaps is not 800,000 lines.
    if (++found->seen > kShownWarnings) return;
  }
  m_console.Err(line);
}

void ConsoleListener::SayUnshownWarnings() {
  std::vector<std::string> lines;
  {
    const std::lock_guard lock(m_mutex);
    if (m_unshownSaid) return;
    m_unshownSaid = true;
    for (const WarningKind& warning : m_warnings) {
      if (warning.seen <= kShownWarnings) continue;
      lines.push_back(m_prefix + "warning: " + std::to_string(warning.seen - kShownWarnings) +
                      " more " + warning.what + " not shown (" + std::to_string(warning.seen) +
                      " in all)");
    }
  }
  for (const std::string& line : lines) m_console.Err(line);
}

void ConsoleListener::OnInputRefused(app::InputProblem problem) {
  // One line in English, with the window's own message beside it.
  std::string windowText;
  for (const text::Text& line : text::Split(app::texts::InputRefused(problem), "\r\n")) {
    windowText += (windowText.empty() ? "" : " ") + Printable(line);
  }
  const char* english = problem == app::InputProblem::kSiteWithoutHttp
                            ? "--site: the address holds no \"http\""
                            : "no token: give --token, --token-file or CORVANEL_TOKEN";
  m_console.Err(m_prefix + english + " (" + windowText + ")");
}

void ConsoleListener::OnPhase(app::RunPhase phase) {
  const std::lock_guard lock(m_mutex);
  m_walking = phase == app::RunPhase::kWalking;
  if (m_walking) {
    if (const std::string line = WholeSiteLine(); !line.empty()) m_console.Err(line);
    ShowStatus();
  }
  // The end of a run: the status line has had its day.
  if (phase == app::RunPhase::kEnded) m_console.EndStatus();
}

namespace {

// A sitemap warning's kind, as the count of those not shown names it.
std::string_view SitemapWarningKind(crawler::SitemapProblem::Code code) {
  switch (code) {
    case crawler::SitemapProblem::Code::kUnreadable:
    case crawler::SitemapProblem::Code::kFetchFailed:
      return "warnings of sitemaps that could not be read";
    case crawler::SitemapProblem::Code::kMalformed:
      return "warnings of sitemaps that are no sitemaps";
    case crawler::SitemapProblem::Code::kTooLarge:
      return "warnings of sitemaps over a size limit";
    case crawler::SitemapProblem::Code::kSkipped:
      break;
  }
  return "warnings of sitemap entries left out";
}

}  // namespace

void ConsoleListener::FollowTargets(const app::RunTargets& targets) {
  const std::lock_guard lock(m_mutex);
  m_targets.clear();
  for (const auto& target : targets) {
    m_targets.push_back({target->Name(), target->HasQuota(), target->MostUrls() > 0});
  }
  if (m_targets.empty()) m_targets.push_back({"interface"});
  m_tally = {};
}

void ConsoleListener::OnCounter(app::Counter changed, const app::RunCounters& now) {
  // Only a terminal's status line shows the list's size.
  if (changed != app::Counter::kFound || !m_console.Live()) return;
  const std::lock_guard lock(m_mutex);
  m_found = now.found;
  if (m_walking) ShowStatus();
}

void ConsoleListener::OnActivity(const text::Text& timeText, const text::Text& message) {
  if (m_console.Style().quiet) return;
  m_console.OutFields(timeText, message);
}

void ConsoleListener::OnUrlDone(const app::UrlOutcome& outcome) {
  if (m_report != nullptr) m_report->Record(outcome);
  if (!m_console.Live()) return;
  const std::lock_guard lock(m_mutex);
  if (m_targets[m_tally.target].name != outcome.target) {
    // The next target's walk begins.
    const auto next = std::find_if(m_targets.begin(), m_targets.end(),
                                   [&](const StatusTarget& t) { return t.name == outcome.target; });
    if (next == m_targets.end()) return;
    m_tally = Tally{};
    m_tally.target = static_cast<std::size_t>(next - m_targets.begin());
  }
  using Kind = app::UrlOutcome::Kind;
  // Done: nothing more to do for it today (the plan's up to date ones too).
  if (outcome.kind == Kind::kAccepted || outcome.kind == Kind::kAlreadyDone ||
      outcome.kind == Kind::kUpToDate) {
    ++m_tally.done;
  }
  if (outcome.kind == Kind::kAccepted || outcome.kind == Kind::kRejected ||
      outcome.kind == Kind::kFailed) {
    ++m_tally.sent;
  }
  m_tally.quotaLeft = outcome.quotaLeft;
  if (m_walking) ShowStatus();
}

void ConsoleListener::OnSitemapProblem(const crawler::SitemapProblem& problem, Severity severity) {
  if (severity == Severity::kFatal) {
    m_console.Err(m_prefix + "--sitemap: " + PrintableUtf8(problem.message));
    return;
  }
  const std::string_view what = SitemapWarningKind(problem.code);
  Warn(std::string(what), what, m_prefix + "warning: " + PrintableUtf8(problem.message));
}

void ConsoleListener::OnHistoryNote(const text::Utf8Text& note) {
  m_console.Err(m_prefix + "warning: " + PrintableUtf8(note));
}

void ConsoleListener::OnPageFetched(std::string_view pageUrl, int status,
                                    std::size_t linksHarvested) {
  if (status == web::kProxyAuthenticationRequired) m_proxyRefused = true;
  if (status != 0) m_answered = true;
  m_crawlProgress.OnPageFetched(pageUrl, status, linksHarvested);
}

void ConsoleListener::OnListGrown(std::size_t listSize) { m_crawlProgress.OnListGrown(listSize); }

void ConsoleListener::OnPageProblem(std::string_view pageUrl, std::string_view problem) {
  // A page that timed out or was cut at the size limit is worth knowing of:
  // its links are missing from the list, or some of them.
  Warn("page " + std::string(problem), "warnings of pages (" + std::string(problem) + ")",
       m_prefix + "warning: " + Printable(pageUrl) + ": " + PrintableUtf8(problem));
}

void ConsoleListener::OnAddressJudged(const crawler::AddressVerdict& verdict) {
  {
    const std::lock_guard lock(m_mutex);
    ++m_verdicts[static_cast<std::size_t>(verdict.verdict)];
  }
  if (m_report != nullptr) m_report->RecordCrawl(verdict);
  if (m_explain) {
    // status, verdict, address and, where another address is listed for it, that one.
    std::string row = verdict.status == 0 ? std::string("-") : std::to_string(verdict.status);
    row.resize(5, ' ');
    row += crawler::VerdictName(verdict.verdict);
    row.resize(std::max<std::size_t>(row.size() + 1, 26), ' ');
    row += PrintableUtf8(verdict.address);
    if (!verdict.finalAddress.empty() && verdict.finalAddress != verdict.address) {
      row += "  -> " + PrintableUtf8(verdict.finalAddress);
    }
    m_console.Out(row);
  }
}

void ConsoleListener::OnCrawlNotice(std::string_view notice) {
  m_console.Err(m_prefix + PrintableUtf8(notice));
}

void ConsoleListener::OnCrawlFailed(std::string_view startPage, std::string_view problem) {
  m_crawlFailed = true;
  m_console.Err(m_prefix + "the crawl failed: the start page " + PrintableUtf8(startPage) +
                " gave no page (" + PrintableUtf8(problem) + "); nothing is pushed" +
                (m_proxyRefused             ? "; " + std::string(kProxyRefusedCheck)
                 : m_proxied && !m_answered ? "; " + std::string(kProxyUnreachableCheck)
                                            : std::string()));
}

std::string ConsoleListener::WholeSiteLine() const {
  std::size_t judged = 0;
  for (const std::size_t count : m_verdicts) judged += count;
  if (judged == 0) return {};
  std::string line =
      "whole site: " + std::to_string(m_crawlProgress.PagesFetched()) + " pages fetched, " +
      std::to_string(m_verdicts[static_cast<std::size_t>(crawler::Verdict::kListed)]) + " listed";
  if (const std::string leftOut = LeftOutLocked(); !leftOut.empty()) line += "; " + leftOut;
  return line;
}

std::string ConsoleListener::LeftOutLocked() const {
  std::vector<std::pair<std::size_t, crawler::Verdict>> counts;
  {
    for (int i = 0; i < crawler::kVerdictCount; ++i) {
      const auto verdict = static_cast<crawler::Verdict>(i);
      if (verdict != crawler::Verdict::kListed && m_verdicts[static_cast<std::size_t>(i)] > 0) {
        counts.emplace_back(m_verdicts[static_cast<std::size_t>(i)], verdict);
      }
    }
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string line;
  for (const auto& [count, verdict] : counts) {
    line += (line.empty() ? "left out: " : ", ") + std::to_string(count) + " " +
            std::string(crawler::VerdictName(verdict));
  }
  return line;
}

void ConsoleListener::ShowStatus() {
  if (!m_console.Live()) return;  // only a terminal shows it
  const StatusTarget& target = m_targets[m_tally.target];
  const std::string_view label = TargetLabel(target.name);
  std::string line =
      label.empty() ? std::string("pushing: ") : "pushing to " + TargetInWords(target.name) + ": ";
  line += std::to_string(m_tally.done);
  // A target that takes part of the list ends before its end.
  if (!target.capped) line += "/" + std::to_string(m_found);
  line += " done, " + std::to_string(m_tally.sent) + " sent";
  if (target.hasQuota) {
    line += ", quota left " + (m_tally.quotaLeft.has_value() ? std::to_string(*m_tally.quotaLeft)
                                                             : std::string("unknown"));
  }
  m_console.Status(line);
}

}  // namespace corvanel::cli
