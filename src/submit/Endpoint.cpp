#include "submit/Endpoint.h"

#include "submit/SubmitUrl.h"

namespace corvanel::submit {

web::WebRequestOptions EndpointRequest(const web::TransportSettings& transport,
                                       std::stop_token stop, const EndpointLimits& limits) {
  web::WebRequestOptions request;
  request.method = web::Method::kPost;
  request.stopToken = std::move(stop);
  request.stopGrace = limits.stopGrace;
  request.sameOriginOnly = true;
  request.transport = transport;
  request.transport.limits = {.maxBodyBytes = limits.maxAnswerBytes,
                              .overflow = web::BodyOverflow::kFail,
                              .totalSeconds = limits.timeLimitSeconds};
  return request;
}

bool EndedByOwnRule(int status, web::RequestFailure failure) {
  return status == 0 &&
         (failure == web::RequestFailure::kTooLarge || failure == web::RequestFailure::kTimeLimit ||
          failure == web::RequestFailure::kOtherOrigin);
}

std::string_view OwnRuleReason(int status, web::RequestFailure failure) {
  if (!EndedByOwnRule(status, failure)) return {};
  switch (failure) {
    case web::RequestFailure::kTooLarge:
      return "answer-too-large";
    case web::RequestFailure::kTimeLimit:
      return "time-limit";
    default:
      return "other-origin";
  }
}

namespace {

bool WordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `text` with each occurrence of `secret` that stands as a word of its own
// (no letter or digit right before or after it) replaced by "***": a short
// secret inside another word is no sign of it, and masking there would
// garble the text.
text::Text MaskWord(std::string_view text, std::string_view secret) {
  text::Text masked;
  std::size_t from = 0;
  for (std::size_t at = text.find(secret); at != std::string_view::npos;
       at = text.find(secret, at + 1)) {
    const std::size_t end = at + secret.size();
    if (at < from || (at > 0 && WordByte(text[at - 1])) ||
        (end < text.size() && WordByte(text[end]))) {
      continue;
    }
    masked.append(text.substr(from, at - from)).append("***");
    from = end;
  }
  masked.append(text.substr(from));
  return masked;
}

}  // namespace

text::Text MaskSecret(std::string_view outside, std::string_view secret) {
  if (secret.empty()) return text::Text(outside);
  text::Text masked = MaskWord(outside, secret);
  // As the address carried it, in case the peer echoes the address.
  const std::string encoded = EncodeQueryValue(secret);
  if (encoded != secret) masked = MaskWord(masked, encoded);
  return masked;
}

}  // namespace corvanel::submit
