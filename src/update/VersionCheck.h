#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::update {

// What the check needs of its front end.
class UpdatePrompt {
 public:
  virtual ~UpdatePrompt() = default;
  // Shows `message` with Yes and No (information icon, the default title);
  // true for Yes.
  virtual bool AskToUpdate(const text::Text& message) = 0;
  // Opens an http or https address in the user's browser.
  virtual void OpenAddress(const std::string& utf8Address) = 0;
};

enum class VersionCheckOutcome {
  kGoOn,            // no newer version, or no answer: start-up goes on
  kUpdateAccepted,  // the user agreed; the download address was opened if it is a web address
  kUpdateDeclined   // the user declined: the program ends with exit code 0
};

// The answer is two short fields; a start-up check must not wait or hold
// more than this, whatever the endpoint sends.
constexpr std::uint64_t kDefaultMaxUpdateAnswerBytes = std::uint64_t{64} << 10;
constexpr int kDefaultUpdateTimeLimitSeconds = 30;

struct VersionCheckSettings {
  // The program's own major.minor; the front end's main() sets it from the
  // build's version, so it is written nowhere else.
  double programVersion = 0;
  // Host (and port) of the update endpoint, https://HOST/baidu_upload.php;
  // empty skips the check.
  std::string updateHost;
  text::Text supportContact;           // ends the update prompt
  web::TransportSettings transport{};  // its `limits` are replaced by the two below
  std::uint64_t maxAnswerBytes = kDefaultMaxUpdateAnswerBytes;  // 0: no limit
  int timeLimitSeconds = kDefaultUpdateTimeLimitSeconds;        // 0: no limit
};

// The fields of an update answer (UTF-8 converted to local text).
struct UpdateAnswer {
  // "最新版本[" ... "]" read as a number; 0 when missing or not finite.
  double latestVersion = 0;
  text::Text downloadAddress;  // "下载地址[" ... "]" unchanged
};

UpdateAnswer ReadUpdateAnswer(std::string_view localText);

// Whether `latest` is newer than `program` by more than a ten-millionth.
bool IsNewer(double latest, double program);

// Asks the update endpoint for the latest version and, when it is newer,
// the user whether to update. Only an http or https download address is ever
// handed to the browser.
VersionCheckOutcome VersionCheck(const VersionCheckSettings& settings, UpdatePrompt& prompt);

}  // namespace corvanel::update
