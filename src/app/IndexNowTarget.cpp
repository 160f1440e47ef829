/*
 * Sends one list of URLs to an IndexNow endpoint and turns the one status that comes back into a
 * verdict for each URL. Send takes the site from the context, works out where the key file lies,
 * builds the body, submits it and maps the status to an outcome, mostly with a text saying why,
 * and in two cases to a stop of the sending. The three strings are set in the constructor and Send
 * is const, so whatever differs between requests comes through its arguments.
 */
#include "app/IndexNowTarget.h"

#include <utility>

#include "app/PushLog.h"
#include "app/RunTexts.h"
#include "submit/Endpoint.h"
#include "submit/IndexNow.h"
#include "text/Codepage.h"

namespace corvanel::app {

IndexNowTarget::IndexNowTarget(text::Utf8Text key, text::Utf8Text keyLocation,
                               text::Utf8Text endpoint)
    : m_key(std::move(key)),
      m_keyLocation(std::move(keyLocation)),
      m_endpoint(std::move(endpoint)) {}

text::Text IndexNowTarget::EntryPrefix() const { return texts::IndexNowPrefix(); }
std::string_view IndexNowTarget::LedgerSuffix() const { return kIndexNowLogSuffix; }
int IndexNowTarget::LargestBatch() const { return submit::kIndexNowMaxUrls; }

TargetAnswer IndexNowTarget::Send(const std::vector<std::string_view>& urls,
                                  const SendContext& context) const {
  const text::Utf8Text site = text::AnsiToUtf8(context.input.Site());
  const std::string location =
      m_keyLocation.empty() ? submit::DefaultKeyLocation(site, m_key) : m_keyLocation;
  const std::string body = submit::IndexNowBody(submit::HostOf(site), m_key, location, urls);
  const submit::IndexNowSettings settings{
      .endpoint = m_endpoint, .transport = context.settings.transport, .stopToken = context.stop};
  const submit::IndexNowAnswer answer = submit::SubmitIndexNow(body, settings);

  TargetAnswer out;
  out.status = answer.status;
  out.failure = answer.failure;
  // A rejection without a reason is the starting point: each case changes only what differs, and
  // kOther keeps it as it is.
  UrlVerdict verdict{UrlOutcome::Kind::kRejected};
  switch (submit::VerdictOf(answer.status)) {
    case submit::IndexNowVerdict::kAccepted:
      verdict = {UrlOutcome::Kind::kAccepted};
      break;
    case submit::IndexNowVerdict::kBadRequest:
      verdict.reason = "bad-request";
      out.why = texts::IndexNowBadRequest();
      break;
    case submit::IndexNowVerdict::kKeyNotValid: {
      verdict.reason = "key-not-valid";
      // The key is the site's secret here as the token is: never shown.
      const text::Text shown = text::Replace(text::Utf8ToAnsi(location), text::Utf8ToAnsi(m_key),
                                             text::Utf8ToAnsi("<密钥>"));
      out.why = texts::IndexNowKeyNotValid(shown);
      // The summary's words for it: the address with "<key>" for the key.
      out.stopNote = location;
      // The search resumes five bytes on, the length of "<key>", so it never looks inside what it
      // has just put in: in "/abcd1234.txt" the key is found at 1 and the next search starts at 6,
      // on ".txt". An empty key would match everywhere, hence the test before each round.
      for (std::size_t at = out.stopNote.find(m_key); !m_key.empty() && at != std::string::npos;
           at = out.stopNote.find(m_key, at + 5)) {
        out.stopNote.replace(at, m_key.size(), "<key>");
      }
      out.stop = StopReason::kKeyFileNotServed;
      out.insists = true;
      break;
    }
    case submit::IndexNowVerdict::kNotThisHost:
      verdict.reason = "not-this-host";
      out.why = texts::IndexNowNotThisHost();
      break;
    case submit::IndexNowVerdict::kTooManyRequests:
      verdict = {UrlOutcome::Kind::kFailed, "too-many-requests"};
      out.stop = StopReason::kTooManyRequests;
      out.insists = true;
      break;
    case submit::IndexNowVerdict::kNoAnswer:
      // An empty reason means that no rule of this program's own ended the request; only then is
      // the failure marked transient.
      verdict = {UrlOutcome::Kind::kFailed, submit::OwnRuleReason(answer.status, answer.failure)};
      // A bound of this program's own, or an answer from elsewhere: named,
      // and not tried again.
      out.transient = verdict.reason.empty();
      out.why = verdict.reason.empty()
                    ? texts::IndexNowOtherStatus(answer.status)
                    : texts::IndexNowPrefix() + texts::AnswerNotTaken(answer.failure,
                                                                      settings.maxAnswerBytes,
                                                                      settings.timeLimitSeconds);
      break;
    case submit::IndexNowVerdict::kOther:
      out.why = texts::IndexNowOtherStatus(answer.status);
      break;
  }
  // The status speaks for the whole request, so every URL gets the same verdict.
  out.perUrl.assign(urls.size(), verdict);
  return out;
}

}  // namespace corvanel::app
