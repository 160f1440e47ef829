#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "submit/Endpoint.h"
#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::submit {

// The interface's answer for one URL, each member in its text form: a number
// as the script writes it ("1", "12"), a list joined with ",", and the empty
// text for a member the answer lacks or an answer that is not JSON.
struct SubmitResult {
  text::Text success;
  text::Text remain;
  text::Text not_same_site;
  text::Text not_valid;
};

// The same answer with what a caller needs to tell a person why a push failed
// and to tell a rejection from a failure worth retrying.
struct SubmitAnswer {
  SubmitResult result;
  int status = 0;      // HTTP status; 0 when no answer came
  text::Text error;    // the interface's "error" member (its error form), else empty
  text::Text message;  // the interface's "message" member, else empty
  // Why no answer came (status 0): no connection, a time-out, an answer over
  // the size limit...; kNone when one came.
  web::RequestFailure failure = web::RequestFailure::kNone;
  // "not_same_site" and "not_valid" element by element: an address may hold
  // a comma, so the text forms above cannot be split again.
  text::TextList notSameSiteUrls;
  text::TextList notValidUrls;
};

// An honest answer is a few hundred bytes; anything this large is refused
// while it arrives.
constexpr std::uint64_t kDefaultMaxAnswerBytes = std::uint64_t{1} << 20;
// One submission, redirects included, however slowly the interface answers.
constexpr int kDefaultSubmitTimeLimitSeconds = 30;

// Which of the interface's two channels a request goes to: the same request,
// each with its own daily quota.
enum class SubmitChannel {
  kOrdinary,  // answered in "success" and "remain"
  kFast       // "&type=daily" added to the query, answered in "success_daily" and "remain_daily"
};

struct SubmitSettings {
  // The submission interface: scheme http, the search engine's host, path
  // "/urls". Injected so tests and the command line can point elsewhere.
  std::string endpoint;
  web::TransportSettings transport{};  // its `limits` are replaced by the two below
  std::stop_token stopToken{};
  std::uint64_t maxAnswerBytes = kDefaultMaxAnswerBytes;  // 0: no limit
  int timeLimitSeconds = kDefaultSubmitTimeLimitSeconds;  // 0: no limit
  SubmitChannel channel = SubmitChannel::kOrdinary;
  // After a stop, how long the answer in flight is still waited for.
  std::chrono::milliseconds stopGrace = kDefaultStopGrace;
};

// `local` (code page 936) as a query value: UTF-8, with every byte
// percent-encoded that could end the value or change its meaning ("&", "=",
// "+", "#", "%", blanks, control bytes, bytes above 0x7F and the few
// characters an address may not hold). ":" and "/" stay, so a site address
// such as "https://www.example.com" goes out byte for byte as typed.
std::string EncodeQueryValue(std::string_view local);

// POSTs `targetUrl` as the whole body to endpoint + "?site=" + site +
// "&token=" + token (site and token encoded by EncodeQueryValue, so a "#" or
// "&" in a token arrives intact), with "&type=daily" after them for the fast
// channel, and reads the JSON answer. Shows nothing,
// raises nothing, keeps nothing between calls. The token travels in the
// address, so nothing here ever logs the address, and the answer's texts
// come back with the token masked (MaskSecret). A redirect to another origin
// is not followed (RequestFailure::kOtherOrigin).
SubmitResult SubmitUrl(std::string_view site, std::string_view token, std::string_view targetUrl,
                       const SubmitSettings& settings);

SubmitAnswer SubmitUrlWithDetails(std::string_view site, std::string_view token,
                                  std::string_view targetUrl, const SubmitSettings& settings);

// Whether the interface accepted the one URL sent: "success" is 1 in an
// answer of status 200 without an error member. What came with another
// status (a 500 or a 404 page that happens to say success) counts for
// nothing.
bool AcceptedOne(const SubmitAnswer& answer);

// Reads an answer body (UTF-8 bytes as received) that came with `status`.
// Any bytes are fine: what is not a JSON object leaves the members empty. The
// fast channel's "success_daily" and "remain_daily" are read into `success`
// and `remain`.
SubmitAnswer ReadSubmitAnswer(std::string_view body, int status,
                              SubmitChannel channel = SubmitChannel::kOrdinary);

}  // namespace corvanel::submit
