#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "submit/Endpoint.h"
#include "text/Text.h"
#include "web/Types.h"

// Bing's Webmaster URL Submission API: a JSON list of up to 500 URLs a POST,
// the day's quota read with a GET; the API key travels in the query.
namespace corvanel::submit {

// The API's base address; the methods' names are appended to it.
inline constexpr std::string_view kBingEndpoint = "https://ssl.bing.com/webmaster/api.svc/json/";
// URLs in one request at most.
constexpr int kBingMaxUrls = 500;

// The API's error codes that an answer's "ErrorCode" may hold.
enum class BingError : int {
  kInternalError = 1,
  kUnknownError = 2,
  kInvalidApiKey = 3,
  kThrottleUser = 4,
  kThrottleHost = 5,
  kUserBlocked = 6,
  kInvalidUrl = 7,
  kInvalidParameter = 8,
  kNotAllowed = 13,
  kNotAuthorized = 14,
};

struct BingSettings {
  std::string endpoint{kBingEndpoint};  // ends with "/"
  std::string key;                      // a secret: never in a message
  web::TransportSettings transport{};   // its `limits` are replaced by the two below
  std::stop_token stopToken{};
  std::uint64_t maxAnswerBytes = std::uint64_t{1} << 20;
  int timeLimitSeconds = 30;
  std::chrono::milliseconds stopGrace = kDefaultStopGrace;
};

struct BingAnswer {
  int status = 0;  // 0 when no answer came
  web::RequestFailure failure = web::RequestFailure::kNone;
  // An error object's members: {"ErrorCode":3,"Message":"..."}.
  std::optional<long long> errorCode;
  text::Utf8Text message;  // the key, should the API quote it, replaced by ***
  // {"d":...}: the answer's success form ({"d":null} for a submission).
  bool hasResult = false;
  // GetUrlSubmissionQuota's {"d":{"DailyQuota":N,"MonthlyQuota":M}}.
  std::optional<long long> dailyQuota;
  std::optional<long long> monthlyQuota;
};

// {"siteUrl":"...","urlList":["...",...]}: UTF-8; `siteUrl` UTF-8, `urls`
// local text.
std::string BingBody(std::string_view siteUrl, const std::vector<std::string_view>& urls);

// POST endpoint + "SubmitUrlbatch?apikey=" + key, the body as BingBody says.
BingAnswer SubmitToBing(std::string_view siteUrl, const std::vector<std::string_view>& urls,
                        const BingSettings& settings);

// GET endpoint + "GetUrlSubmissionQuota?siteUrl=" + site + "&apikey=" + key.
BingAnswer ReadBingQuota(std::string_view siteUrl, const BingSettings& settings);

// Reads an answer body (UTF-8 as received) that came with `status`; any
// bytes are fine. `key` is masked in the message.
BingAnswer ReadBingAnswer(std::string_view body, int status, std::string_view key);

// The quota left that an over-quota message names ("Quota remaining for
// today: 10, Submitted: 20" gives 10); nullopt when it names none.
std::optional<long long> QuotaInMessage(std::string_view message);
// Whether the message says the day's quota does not allow the batch.
bool SaysQuota(std::string_view message);

}  // namespace corvanel::submit
