#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "text/Text.h"
#include "web/Types.h"
#include "web/WebRequest.h"

// What every client of a place that takes URLs (the interface's channels,
// IndexNow, any other engine's API) does the same way: how its requests go
// and what of its answers may be shown.
namespace corvanel::submit {

// A run that is stopped while an answer is on its way waits this long for
// it: the answer may say "accepted", and what is accepted must be logged.
inline constexpr std::chrono::seconds kDefaultStopGrace{3};

struct EndpointLimits {
  std::uint64_t maxAnswerBytes = 0;  // 0: no limit
  int timeLimitSeconds = 0;          // 0: no limit
  std::chrono::milliseconds stopGrace = kDefaultStopGrace;
};

// The options of a POST to a submission endpoint: the caller's stop, with
// time for an answer in flight; the answer's bounds, reached as a failure of
// its own (never a truncated answer); and redirects followed only within the
// endpoint's own origin, so that no body (a key, a list) reaches another
// server and no other server's answer counts as the endpoint's.
web::WebRequestOptions EndpointRequest(const web::TransportSettings& transport,
                                       std::stop_token stop, const EndpointLimits& limits);

// No answer came because this program's own rule ended the request: the
// answer passed its size bound or the request its time limit, or a redirect
// led to another origin. Another try would meet the same, and the peer was
// not silent: such an end is neither retried nor counted as silence.
bool EndedByOwnRule(int status, web::RequestFailure failure);
// A report's reason for such an end ("answer-too-large", "time-limit",
// "other-origin"); empty for any other. A static text.
std::string_view OwnRuleReason(int status, web::RequestFailure failure);

// `outside` (local text that came from a peer: an error message, a list it
// echoed) with every occurrence of `secret` that stands as a word of its own
// replaced by "***", also where the peer wrote it as a query value encodes
// it. An empty secret changes nothing.
text::Text MaskSecret(std::string_view outside, std::string_view secret);

}  // namespace corvanel::submit
