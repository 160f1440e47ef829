#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "app/RunContract.h"
#include "text/Text.h"
#include "web/Types.h"

// A place that takes a run's URLs: the interface of the token (its ordinary
// and its fast channel), IndexNow, Bing. The engine walks the run's list once
// per target, in the plan's order, with one retry loop and one set of stop
// rules for all; a target only says how it sends a batch and what the answer
// means. Adding one is a file pair beside the others and a row in the command
// line's table of targets (cli/PushTargets.cpp).
namespace corvanel::app {

// What stays the same from run to run: where submissions go and how the
// network is reached.
struct EngineSettings {
  // The submission interface, injected from the build settings (or the
  // command line's --endpoint).
  text::Utf8Text submitEndpoint;
  web::TransportSettings transport{};
};

// Why a target sends nothing more in this run.
enum class StopReason {
  kNone,
  kQuotaSpent,        // the target says today's quota is spent
  kNoAnswer,          // RunPlan::maxSilentRequests requests in a row got no answer
  kLedgerUnwritable,  // its daily file cannot be written: what it accepts would be sent again
  kTokenRefused,      // the interface does not take the token (401, "token is not valid")
  kKeyRefused,        // the key is not valid
  kKeyFileNotServed,  // IndexNow's 403: the key file is not where the key location says
  kSiteNotVerified,   // the key may not submit for this site
  kTooManyRequests,   // the target asks to be left alone for a while
  kProxyRefused       // the proxy wants a user and password, or other ones (HTTP 407)
};

// What one request said of one URL it carried.
struct UrlVerdict {
  UrlOutcome::Kind kind = UrlOutcome::Kind::kFailed;  // kAccepted, kRejected or kFailed
  // UrlOutcome::reason: why, when the answer says so of this URL alone
  // ("not_same_site", "not_valid": such a URL has an activity entry of its
  // own) or of the whole batch. A static text.
  std::string_view reason{};
};

// A target's answer to one request.
struct TargetAnswer {
  int status = 0;  // HTTP status; 0 when no answer came
  web::RequestFailure failure = web::RequestFailure::kNone;
  // No verdict at all (no answer, a server error): the same request may well
  // succeed a moment later, so the engine may retry it.
  bool transient = false;
  // The answer's own members in their text form, for each URL's outcome
  // (empty where the target has no such member).
  text::Text success;
  text::Text remain;
  text::Text error;
  text::Text message;
  // One per URL sent, in the order sent.
  std::vector<UrlVerdict> perUrl;
  // One activity entry (local text, whole) that says why the request was not
  // taken as a whole; empty when there is nothing to say.
  text::Text why;
  // What the target says is left of today's quota, when this answer tells.
  std::optional<std::int64_t> quotaLeft;
  // What the answer asks of the sending. Most reasons stop only a run that
  // stops sending (Persistence::kStopSending); `insists` stops any run.
  StopReason stop = StopReason::kNone;
  bool insists = false;
  // What a person must do about the stop, in UTF-8, when the target can say
  // it better than the reason alone: where the IndexNow key file must be.
  text::Utf8Text stopNote;
};

// What a target may read while it sends.
struct SendContext {
  const RunInput& input;  // read again for every request: the window's boxes stay editable
  const EngineSettings& settings;
  std::stop_token stop;
  int batchNumber = 0;  // the request's batch, from 1 (0 when one URL is sent on its own)
};

class RunTarget {
 public:
  virtual ~RunTarget() = default;

  // Its name in the report, the summary and the site's history: "interface",
  // "fast", "indexnow", "bing". Plain ASCII, a static text.
  virtual std::string_view Name() const = 0;
  // What its activity entries begin with ("IndexNow："), local text; empty
  // for the interface, whose entries are the window's.
  virtual text::Text EntryPrefix() const = 0;
  // What follows the date in its daily file's name (local text, a static
  // text): kPushLogSuffix for the interface, the push log that the window and
  // every run share.
  virtual std::string_view LedgerSuffix() const = 0;
  // URLs in one request at most. 1 sends each URL on its own, told by an
  // entry of its own before it is sent, as the window does.
  virtual int LargestBatch() const = 0;
  // URLs of the list it is given at most in one run, counting only those its
  // ledger lacks; 0: every one.
  virtual int MostUrls() const { return 0; }
  // Whether the run's counters (the window's labels) follow it.
  virtual bool Counted() const { return false; }
  // Whether it has a daily quota worth showing.
  virtual bool HasQuota() const { return false; }
  // Whether it needs the input's token.
  virtual bool NeedsToken() const { return false; }

  // Reads today's quota before the first request, for a target that can:
  // each batch is then cut to what is left. nullopt: it reads none.
  virtual std::optional<TargetAnswer> ReadQuota(const SendContext& /*context*/) const {
    return std::nullopt;
  }
  // One request carrying `urls` (local text); the answer has a verdict per URL.
  virtual TargetAnswer Send(const std::vector<std::string_view>& urls,
                            const SendContext& context) const = 0;
};

}  // namespace corvanel::app
