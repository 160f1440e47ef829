#include "app/InterfaceChannel.h"

#include "app/PushLog.h"
#include "app/RunTexts.h"
#include "submit/Endpoint.h"
#include "submit/SubmitBatch.h"
#include "submit/SubmitUrl.h"
#include "text/Numbers.h"

namespace corvanel::app {
namespace {

// The interface's message once a site's daily quota is spent.
constexpr std::string_view kOverQuota = "over quota";

// No answer at all or a server error: the interface gave no verdict, and the
// same request may well succeed a moment later. A rejection never does.
bool IsTransient(int status) { return status == 0 || (status >= 500 && status <= 599); }

// The interface does not take the token: every further request is refused too.
bool TokenRefused(const submit::SubmitAnswer& answer) {
  return answer.status == 401 || answer.message == "token is not valid";
}

void JudgeEach(const std::vector<std::string_view>& urls, const submit::SubmitAnswer& answer,
               const SendContext& context, const submit::SubmitSettings& settings,
               TargetAnswer& out) {
  // No answer because a bound of this program's own was reached, or the
  // answer came from elsewhere: named, with the bound.
  const std::string_view ownRule = submit::OwnRuleReason(answer.status, answer.failure);
  const UrlVerdict failure{
      IsTransient(answer.status) ? UrlOutcome::Kind::kFailed : UrlOutcome::Kind::kRejected,
      ownRule};
  const auto why = [&] {
    if (!answer.error.empty()) {
      out.why = texts::InterfaceError(answer.error, answer.message);
    } else if (!ownRule.empty()) {
      out.why =
          texts::AnswerNotTaken(answer.failure, settings.maxAnswerBytes, settings.timeLimitSeconds);
    }
  };
  if (context.batchNumber == 0) {
    // One URL on its own, as the window sends it.
    const bool accepted = submit::AcceptedOne(answer);
    out.perUrl.assign(1, accepted ? UrlVerdict{UrlOutcome::Kind::kAccepted} : failure);
    if (!accepted) why();
    return;
  }
  // An error answer, or none: the interface took none of the batch.
  if (answer.status != 200 || !answer.error.empty()) {
    why();
    out.perUrl.assign(urls.size(), failure);
    return;
  }
  const submit::BatchVerdict verdict = submit::JudgeBatch(urls, answer);
  if (!verdict.settled) {
    // Which were accepted cannot be known: none is logged, so a later run
    // sends them again rather than skip one the interface never took.
    out.why = texts::BatchUnsettled(context.batchNumber, answer.result.success, urls.size(),
                                    verdict.rejected);
    out.perUrl.assign(urls.size(), {UrlOutcome::Kind::kFailed, "counts-do-not-add-up"});
    return;
  }
  out.perUrl.resize(urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    switch (verdict.perUrl[i]) {
      case submit::UrlVerdict::kAccepted:
        out.perUrl[i] = {UrlOutcome::Kind::kAccepted};
        break;
      case submit::UrlVerdict::kNotSameSite:
        out.perUrl[i] = {UrlOutcome::Kind::kRejected, "not_same_site"};
        break;
      case submit::UrlVerdict::kNotValid:
        out.perUrl[i] = {UrlOutcome::Kind::kRejected, "not_valid"};
        break;
    }
  }
}

}  // namespace

RunTargets WindowTargets() {
  static const std::shared_ptr<const InterfaceChannel> kOneByOne = InterfaceChannel::Make(1);
  return {kOneByOne};
}

std::shared_ptr<const InterfaceChannel> InterfaceChannel::Make(int batch) {
  return std::make_shared<const InterfaceChannel>(batch);
}

std::string_view InterfaceChannel::LedgerSuffix() const { return kPushLogSuffix; }

TargetAnswer InterfaceChannel::Send(const std::vector<std::string_view>& urls,
                                    const SendContext& context) const {
  return SendToInterface(urls, context);
}

TargetAnswer SendToInterface(const std::vector<std::string_view>& urls, const SendContext& context,
                             submit::SubmitChannel channel) {
  const submit::SubmitSettings settings{.endpoint = context.settings.submitEndpoint,
                                        .transport = context.settings.transport,
                                        .stopToken = context.stop,
                                        .channel = channel};
  // Read again for every request: the window's boxes stay editable during a run.
  const text::Text site = context.input.Site();
  const text::Text token = context.input.Token();
  submit::SubmitAnswer answer =
      urls.size() == 1 ? submit::SubmitUrlWithDetails(site, token, urls.front(), settings)
                       : submit::SubmitBatchWithDetails(site, token, urls, settings);

  TargetAnswer out;
  JudgeEach(urls, answer, context, settings, out);
  out.status = answer.status;
  out.failure = answer.failure;
  out.transient = IsTransient(answer.status) && !submit::AcceptedOne(answer) &&
                  !submit::EndedByOwnRule(answer.status, answer.failure);
  if (answer.message == kOverQuota) {
    out.quotaLeft = 0;
    out.stop = StopReason::kQuotaSpent;
  } else if (TokenRefused(answer)) {
    out.stop = StopReason::kTokenRefused;
  }
  if (!answer.result.remain.empty()) {
    out.quotaLeft = text::TruncateToInt32(text::ReadNumber(answer.result.remain));
  }
  out.success = std::move(answer.result.success);
  out.remain = std::move(answer.result.remain);
  out.error = std::move(answer.error);
  out.message = std::move(answer.message);
  return out;
}

}  // namespace corvanel::app
