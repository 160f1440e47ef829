#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "submit/Endpoint.h"
#include "text/Text.h"
#include "web/Types.h"

// The open IndexNow protocol: one POST of JSON tells several search engines
// of many URLs of one host at once. The key proves the site's owner sent it:
// the site serves it as a text file.
namespace corvanel::submit {

// The protocol's shared endpoint, which passes a submission on to the others.
inline constexpr std::string_view kIndexNowEndpoint = "https://api.indexnow.org/indexnow";
// URLs in one request at most.
constexpr int kIndexNowMaxUrls = 10000;

// 8 to 128 characters of a-z, A-Z, 0-9 and "-".
bool IsValidIndexNowKey(std::string_view key);

// A new random key: 32 lower-case hexadecimal digits (128 bits).
std::string NewIndexNowKey();

// The host name of an http(s) address (no user, port, path), lower-cased;
// empty when `address` has none.
std::string HostOf(std::string_view address);

// Where the key file is when the site serves it at its root: the address's
// scheme, host and port, "/", the key and ".txt". Empty when `site` has no host.
std::string DefaultKeyLocation(std::string_view site, std::string_view key);

// The request body, keys in the protocol's order:
//   {"host":"www.example.com","key":"…","keyLocation":"…","urlList":["…",…]}
// All UTF-8.
std::string IndexNowBody(std::string_view host, std::string_view key, std::string_view keyLocation,
                         const std::vector<std::string_view>& urls);

struct IndexNowSettings {
  std::string endpoint{kIndexNowEndpoint};
  web::TransportSettings transport{};  // its `limits` are replaced by the two below
  std::stop_token stopToken{};
  std::uint64_t maxAnswerBytes = std::uint64_t{1} << 20;
  int timeLimitSeconds = 60;
  std::chrono::milliseconds stopGrace = kDefaultStopGrace;
};

struct IndexNowAnswer {
  int status = 0;  // 0 when no answer came
  web::RequestFailure failure = web::RequestFailure::kNone;
};

// What an answer's status means, in the protocol's words.
enum class IndexNowVerdict {
  kAccepted,         // 200, 202
  kBadRequest,       // 400
  kKeyNotValid,      // 403: the key file is not at the key location
  kNotThisHost,      // 422: URLs not of the host, or the key not of it
  kTooManyRequests,  // 429: try later
  kNoAnswer,         // no answer at all, or a server error (5xx)
  kOther             // any other status
};
IndexNowVerdict VerdictOf(int status);

// POSTs `body` (IndexNowBody) as "application/json; charset=utf-8". Shows
// nothing, raises nothing. The key travels in the body; nothing here logs it,
// and a redirect to another origin is not followed, so the key never goes
// there (RequestFailure::kOtherOrigin).
IndexNowAnswer SubmitIndexNow(const std::string& body, const IndexNowSettings& settings);

}  // namespace corvanel::submit
