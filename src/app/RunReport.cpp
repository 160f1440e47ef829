#include "app/RunReport.h"

#include <cstdio>
#include <cstdlib>

#include "app/LocalTime.h"
#include "json/QuoteJsonString.h"
#include "text/Codepage.h"

namespace corvanel::app {
namespace {

// One "name":value pair of a line, the name plain ASCII.
void AppendMember(std::string& line, std::string_view name, std::string_view jsonValue) {
  line.append(line.size() > 1 ? ",\"" : "\"").append(name).append("\":").append(jsonValue);
}

// An answer's member as a JSON number when its text form is one, null when
// the answer lacked it, else the text.
std::string NumberOrText(std::string_view localText) {
  if (localText.empty()) return "null";
  std::size_t at = localText.front() == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < localText.size() && localText[at] >= '0' && localText[at] <= '9') ++at;
  const bool integer = at > digits && at == localText.size() &&
                       (localText[digits] != '0' || at == digits + 1) && at - digits <= 15;
  if (integer) return std::string(localText);
  return json::QuoteJsonString(text::AnsiToUtf8(localText));
}

std::string Number(long long value) { return std::to_string(value); }

}  // namespace

std::string_view StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::kQuotaSpent:
      return "quota-spent";
    case StopReason::kNoAnswer:
      return "no-answer";
    case StopReason::kLedgerUnwritable:
      return "log-unwritable";
    case StopReason::kTokenRefused:
      return "token-refused";
    case StopReason::kKeyRefused:
      return "key-refused";
    case StopReason::kKeyFileNotServed:
      return "key-file-not-served";
    case StopReason::kSiteNotVerified:
      return "site-not-verified";
    case StopReason::kTooManyRequests:
      return "too-many-requests";
    case StopReason::kProxyRefused:
      return "proxy-refused";
    case StopReason::kNone:
      break;
  }
  return {};
}

text::Utf8Text LocalIso8601(std::time_t time) {
  const std::optional<LocalCalendar> local = ToLocalCalendar(time);
  if (!local) return {};
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local->fields);
  const long offset = local->utcOffsetSeconds;
  const long minutes = std::labs(offset) / 60;
  char zone[40];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(stamp) + zone;
}

std::string_view OutcomeName(UrlOutcome::Kind kind) {
  switch (kind) {
    case UrlOutcome::Kind::kAccepted:
      return "accepted";
    case UrlOutcome::Kind::kAlreadyDone:
      return "already-done";
    case UrlOutcome::Kind::kRejected:
      return "rejected";
    case UrlOutcome::Kind::kFailed:
      return "failed";
    case UrlOutcome::Kind::kNotSent:
      return "not-sent";
    case UrlOutcome::Kind::kUpToDate:
      return "up-to-date";
  }
  return "failed";
}

Result<std::unique_ptr<RunReport>> RunReport::Create(const std::filesystem::path& file, Mode mode) {
  Expected<LogFile, FileError> opened =
      mode == Mode::kAppend ? LogFile::OpenToAppend(file) : LogFile::CreateToAppend(file);
  if (!opened) return AppError{AppError::Code::kCannotWrite, opened.Error().message};
  return std::unique_ptr<RunReport>(new RunReport(file, std::move(*opened)));
}

RunReport::RunReport(std::filesystem::path file, LogFile output)
    : m_file(std::move(file)), m_output(std::move(output)) {}

RunReport::~RunReport() = default;

void RunReport::Record(const UrlOutcome& outcome) {
  std::string line = "{";
  AppendMember(line, "url", json::QuoteJsonString(text::AnsiToUtf8(outcome.url)));
  AppendMember(line, "outcome", json::QuoteJsonString(OutcomeName(outcome.kind)));
  AppendMember(line, "success", NumberOrText(outcome.success));
  AppendMember(line, "remain", NumberOrText(outcome.remain));
  AppendMember(line, "error", NumberOrText(outcome.error));
  AppendMember(line, "message", json::QuoteJsonString(text::AnsiToUtf8(outcome.message)));
  AppendMember(line, "status", std::to_string(outcome.status));
  AppendMember(line, "attempts", std::to_string(outcome.attempts));
  AppendMember(line, "time", json::QuoteJsonString(LocalIso8601(std::time(nullptr))));
  AppendMember(line, "target", json::QuoteJsonString(outcome.target));
  // Only where it says something.
  if (!outcome.reason.empty()) {
    AppendMember(line, "reason", json::QuoteJsonString(text::AnsiToUtf8(outcome.reason)));
  }
  Write(std::move(line));
}

void RunReport::RecordCrawl(const crawler::AddressVerdict& verdict) {
  std::string line = "{";
  AppendMember(line, "url", json::QuoteJsonString(verdict.address));
  AppendMember(line, "crawl", json::QuoteJsonString(crawler::VerdictName(verdict.verdict)));
  AppendMember(line, "status", std::to_string(verdict.status));
  AppendMember(line, "final", json::QuoteJsonString(verdict.finalAddress));
  AppendMember(line, "time", json::QuoteJsonString(LocalIso8601(std::time(nullptr))));
  Write(std::move(line));
}

void RunReport::Write(std::string line) {
  line.append("}\n");
  // One write per line: a reader, or a run cut short, sees whole lines only.
  // A line the system does not take whole (a full disk) is cut back and counted.
  if (m_output.Append(line)) ++m_failedWrites;
}

void RunReport::Summarize(const RunSummary& summary, int exitCode) {
  std::string_view end = "finished";
  switch (summary.end) {
    case RunSummary::End::kFinished:
      break;
    case RunSummary::End::kStopped:
      end = "stopped";
      break;
    case RunSummary::End::kRefused:
      end = "refused";
      break;
    case RunSummary::End::kNoList:
      end = "no-list";
      break;
  }
  std::string body = "{";
  AppendMember(body, "end", json::QuoteJsonString(end));
  AppendMember(body, "found", Number(summary.found));
  AppendMember(body, "excluded", Number(summary.excluded));
  AppendMember(body, "exit", Number(exitCode));
  std::string targets = "[";
  for (const TargetSummary& target : summary.targets) {
    std::string one = "{";
    AppendMember(one, "target", json::QuoteJsonString(target.name));
    AppendMember(one, "sent", Number(target.sent));
    AppendMember(one, "requests", Number(target.requests));
    AppendMember(one, "accepted", Number(target.accepted));
    AppendMember(one, "already_done", Number(target.alreadyDone));
    AppendMember(one, "failed", Number(target.failed));
    AppendMember(one, "not_sent", Number(target.notSent));
    AppendMember(one, "up_to_date", Number(target.upToDate));
    AppendMember(one, "quota_left",
                 target.quotaLeft.has_value() ? Number(*target.quotaLeft) : "null");
    const std::string_view stopped = StopReasonName(target.stopped);
    AppendMember(one, "stopped", stopped.empty() ? "null" : json::QuoteJsonString(stopped));
    std::string backlog = "{";
    AppendMember(backlog, "over-quota", Number(target.waitingOverQuota));
    AppendMember(backlog, "cap", Number(target.waitingCap));
    AppendMember(backlog, "deferred", Number(target.waitingDeferred));
    AppendMember(one, "backlog", backlog + "}");
    targets += (targets.size() > 1 ? "," : "") + one + "}";
  }
  AppendMember(body, "targets", targets + "]");
  std::string line = "{";
  AppendMember(line, "summary", body + "}");
  AppendMember(line, "time", json::QuoteJsonString(LocalIso8601(std::time(nullptr))));
  line.append("}\n");
  if (m_output.Append(line)) ++m_failedWrites;
}

}  // namespace corvanel::app
