#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/LogFile.h"
#include "app/PushEngine.h"
#include "app/Result.h"
#include "app/RunContract.h"
#include "crawler/AddressVerdict.h"
#include "text/Text.h"

namespace corvanel::app {

// A run's record for programs: JSON Lines in UTF-8, one object per URL as the
// run goes,
//   {"url":"https://s/a","outcome":"accepted","success":1,"remain":12,
//    "error":null,"message":"","status":200,"attempts":1,
//    "time":"2024-03-01T15:07:09+08:00","target":"interface"}
// where outcome is "accepted", "already-done", "rejected", "failed",
// "not-sent" or "up-to-date"; success, remain and error are the answer's
// numbers (null when it lacked them, a text when it gave no number), message
// its text; time is the local time with its offset and target names where the
// URL went (RunTarget::Name: "interface", "fast", "indexnow", "bing"). A line
// whose URL the answer names, whose batch it could not settle, or that the
// plan keeps for a later run ("over-quota", "cap", "deferred") ends with its
// "reason" (UrlOutcome::reason); the others carry none. The last line is the
// run's summary:
//   {"summary":{"end":"finished","found":3,"excluded":0,"exit":0,"targets":[
//    {"target":"interface","sent":2,"requests":2,"accepted":2,"already_done":1,
//     "failed":0,"not_sent":0,"up_to_date":0,"quota_left":8,"stopped":null,
//     "backlog":{"over-quota":0,"cap":0,"deferred":0}}]},
//    "time":"2024-03-01T15:07:10+08:00"}
// Each line goes to the file whole in one write, so a run that is cut short
// still leaves complete lines.
class RunReport {
 public:
  // Creates `file`, or empties it when it exists; kAppend keeps what it
  // holds (earlier runs) and adds after it.
  enum class Mode { kReplace, kAppend };
  static Result<std::unique_ptr<RunReport>> Create(const std::filesystem::path& file,
                                                   Mode mode = Mode::kReplace);
  ~RunReport();

  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Writes the outcome's line.
  void Record(const UrlOutcome& outcome);
  // Writes a whole-site crawl's line for one address, before the run's
  // outcome lines: {"url":…,"crawl":"noindex","status":200,"final":…,"time":…}
  // where crawl is crawler::VerdictName and final the address listed for it
  // (empty when none is).
  void RecordCrawl(const crawler::AddressVerdict& verdict);
  // Writes the summary's line, with the exit code the run ends with.
  void Summarize(const RunSummary& summary, int exitCode);

  const std::filesystem::path& File() const { return m_file; }
  // Lines that could not be written whole (a full disk, say).
  int FailedWrites() const { return m_failedWrites; }

 private:
  RunReport(std::filesystem::path file, LogFile output);
  void Write(std::string line);

  std::filesystem::path m_file;
  LogFile m_output;
  int m_failedWrites = 0;
};

// `time` as local time in ISO 8601 with the offset from UTC, to the second:
// "2024-03-01T15:07:09+08:00" ("+00:00" for UTC).
text::Utf8Text LocalIso8601(std::time_t time);

// The outcome's word in a report line ("already-done").
std::string_view OutcomeName(UrlOutcome::Kind kind);
// Why a target stopped sending, as a report says it ("quota-spent"); empty for none.
std::string_view StopReasonName(StopReason reason);

}  // namespace corvanel::app
