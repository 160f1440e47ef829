#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/RunTarget.h"

namespace corvanel::app {

// Bing's Webmaster URL Submission API: the day's quota read before the first
// batch, batches of at most 500 cut to what is left, and a daily file of its
// own (yyyy-MM-ddBing推送成功日志.txt). It answers a batch as a whole: an
// error object rejects every URL of it. Each ErrorCode is worded for a person:
//   3 InvalidApiKey, 6 UserBlocked   "key-not-valid"      stops (the key is refused)
//   4, 5 throttled (or HTTP 429)     "too-many-requests"  stops whatever the plan says
//   a Message about the quota        "over-quota"         stops (the quota is spent)
//   7 InvalidUrl                     "url-not-valid"      the batch only
//   13 NotAllowed, 14 NotAuthorized  "site-not-verified"  stops
//   8 InvalidParameter               "bad-request"        the batch only
//   any other                        "error"              the batch only
// No answer and server errors are retried as the interface's are.
class BingTarget final : public RunTarget {
 public:
  // `key`: the account's API key; `endpoint`: the API's base address
  // (submit::kBingEndpoint or another, ending with "/"). UTF-8, as typed.
  BingTarget(text::Utf8Text key, text::Utf8Text endpoint);

  std::string_view Name() const override { return "bing"; }
  text::Text EntryPrefix() const override;
  std::string_view LedgerSuffix() const override;
  int LargestBatch() const override;
  bool HasQuota() const override { return true; }
  std::optional<TargetAnswer> ReadQuota(const SendContext& context) const override;
  TargetAnswer Send(const std::vector<std::string_view>& urls,
                    const SendContext& context) const override;

 private:
  text::Utf8Text m_key;
  text::Utf8Text m_endpoint;
};

}  // namespace corvanel::app
