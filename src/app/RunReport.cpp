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

}  // namespace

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
  }
  return "failed";
}

Result<std::unique_ptr<RunReport>> RunReport::Create(const std::filesystem::path& file) {
  Expected<LogFile, FileError> opened = LogFile::CreateToAppend(file);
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
  AppendMember(line, "success", json::QuoteJsonString(text::AnsiToUtf8(outcome.success)));
  AppendMember(line, "remain", json::QuoteJsonString(text::AnsiToUtf8(outcome.remain)));
  AppendMember(line, "error", json::QuoteJsonString(text::AnsiToUtf8(outcome.error)));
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

}  // namespace corvanel::app
