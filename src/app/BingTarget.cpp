#include "app/BingTarget.h"

#include <algorithm>
#include <utility>

#include "app/PushLog.h"
#include "app/RunTexts.h"
#include "submit/Bing.h"
#include "submit/Endpoint.h"
#include "text/Codepage.h"
#include "text/Numbers.h"

namespace corvanel::app {
namespace {

bool IsTransient(int status) { return status == 0 || (status >= 500 && status <= 599); }

submit::BingSettings SettingsFor(const text::Utf8Text& key, const text::Utf8Text& endpoint,
                                 const SendContext& context) {
  return {.endpoint = endpoint,
          .key = key,
          .transport = context.settings.transport,
          .stopToken = context.stop};
}

// What a refusal means, whether of a batch or of the quota's reading: the
// answer's why, stop and quota, and the verdict for each URL of a batch.
UrlVerdict Refusal(const submit::BingAnswer& answer, TargetAnswer& out) {
  using submit::BingError;
  const std::string_view message = out.message;
  if (!answer.errorCode.has_value()) {
    // A bound of this program's own, or an answer from elsewhere: named,
    // and not tried again.
    if (const std::string_view ownRule = submit::OwnRuleReason(answer.status, answer.failure);
        !ownRule.empty()) {
      const submit::BingSettings limits;
      out.why = texts::BingPrefix() + texts::AnswerNotTaken(answer.failure, limits.maxAnswerBytes,
                                                            limits.timeLimitSeconds);
      return {UrlOutcome::Kind::kFailed, ownRule};
    }
    if (IsTransient(answer.status)) {
      out.transient = true;
      out.why = texts::BingStatus(answer.status);
      return {UrlOutcome::Kind::kFailed};
    }
    if (answer.status == 429) {
      out.stop = StopReason::kTooManyRequests;
      out.insists = true;
      return {UrlOutcome::Kind::kFailed, "too-many-requests"};
    }
    out.why = texts::BingStatus(answer.status);
    if (answer.status == 401 || answer.status == 403) {
      out.stop = StopReason::kKeyRefused;
      return {UrlOutcome::Kind::kRejected, "key-not-valid"};
    }
    return {UrlOutcome::Kind::kRejected};
  }
  const long long code = *answer.errorCode;
  const auto said = [&](texts::BingProblem problem) {
    out.why = texts::BingError(problem, code, message);
  };
  switch (static_cast<BingError>(code)) {
    case BingError::kInvalidApiKey:
    case BingError::kUserBlocked:
      said(texts::BingProblem::kKeyRefused);
      out.stop = StopReason::kKeyRefused;
      return {UrlOutcome::Kind::kRejected, "key-not-valid"};
    case BingError::kThrottleUser:
    case BingError::kThrottleHost:
      // The stop's entry says it, as IndexNow's 429 does.
      out.stop = StopReason::kTooManyRequests;
      out.insists = true;
      return {UrlOutcome::Kind::kFailed, "too-many-requests"};
    case BingError::kInvalidUrl:
      said(texts::BingProblem::kUrlNotValid);
      return {UrlOutcome::Kind::kRejected, "url-not-valid"};
    case BingError::kNotAllowed:
    case BingError::kNotAuthorized:
      said(texts::BingProblem::kNotVerified);
      out.stop = StopReason::kSiteNotVerified;
      return {UrlOutcome::Kind::kRejected, "site-not-verified"};
    case BingError::kInvalidParameter:
      said(texts::BingProblem::kBadRequest);
      return {UrlOutcome::Kind::kRejected, "bad-request"};
    default:
      break;
  }
  if (submit::SaysQuota(answer.message)) {
    // A batch over the day's quota is refused whole.
    said(texts::BingProblem::kQuotaSpent);
    out.stop = StopReason::kQuotaSpent;
    out.quotaLeft = submit::QuotaInMessage(answer.message).value_or(0);
    return {UrlOutcome::Kind::kRejected, "over-quota"};
  }
  said(texts::BingProblem::kOther);
  if (IsTransient(answer.status)) {
    out.transient = true;
    return {UrlOutcome::Kind::kFailed, "error"};
  }
  return {UrlOutcome::Kind::kRejected, "error"};
}

TargetAnswer AnswerFrom(const submit::BingAnswer& answer) {
  TargetAnswer out;
  out.status = answer.status;
  out.failure = answer.failure;
  if (answer.errorCode.has_value()) out.error = text::FormatInteger(*answer.errorCode);
  out.message = text::Utf8ToAnsi(answer.message);
  return out;
}

bool Accepted(const submit::BingAnswer& answer) {
  return answer.status == 200 && !answer.errorCode.has_value();
}

}  // namespace

BingTarget::BingTarget(text::Utf8Text key, text::Utf8Text endpoint)
    : m_key(std::move(key)), m_endpoint(std::move(endpoint)) {}

text::Text BingTarget::EntryPrefix() const { return texts::BingPrefix(); }
std::string_view BingTarget::LedgerSuffix() const { return kBingLogSuffix; }
int BingTarget::LargestBatch() const { return submit::kBingMaxUrls; }

std::optional<TargetAnswer> BingTarget::ReadQuota(const SendContext& context) const {
  const submit::BingAnswer answer = submit::ReadBingQuota(text::AnsiToUtf8(context.input.Site()),
                                                          SettingsFor(m_key, m_endpoint, context));
  TargetAnswer out = AnswerFrom(answer);
  if (Accepted(answer) && answer.dailyQuota.has_value()) {
    const long long left = std::max(
        0LL, std::min(*answer.dailyQuota, answer.monthlyQuota.value_or(*answer.dailyQuota)));
    out.quotaLeft = left;
    out.why = texts::BingQuotaLeft(left);
    return out;
  }
  Refusal(answer, out);
  // A reading that failed without a reason to stop: batches go whole, and
  // Bing's answers tell the rest.
  if (out.stop == StopReason::kNone) out.why = texts::BingQuotaUnread(answer.status);
  return out;
}

TargetAnswer BingTarget::Send(const std::vector<std::string_view>& urls,
                              const SendContext& context) const {
  const submit::BingAnswer answer = submit::SubmitToBing(
      text::AnsiToUtf8(context.input.Site()), urls, SettingsFor(m_key, m_endpoint, context));
  TargetAnswer out = AnswerFrom(answer);
  const UrlVerdict verdict =
      Accepted(answer) ? UrlVerdict{UrlOutcome::Kind::kAccepted} : Refusal(answer, out);
  out.perUrl.assign(urls.size(), verdict);
  return out;
}

}  // namespace corvanel::app
