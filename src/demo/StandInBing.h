#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Result.h"
#include "loopback/LoopbackServer.h"
#include "text/Text.h"

namespace corvanel::demo {

struct StandInBingSettings {
  // The one API key the stand-in takes.
  text::Utf8Text key = "corvanel-demo-bing-key";
  // The host of the one verified site; empty: any site counts as verified.
  text::Utf8Text siteHost{};
  // URLs it takes today and this month before a batch is over the quota.
  int dailyQuota = 100;
  int monthlyQuota = 2800;
  // When not empty, SubmitUrlbatch answers from this script instead, one
  // response per request in order and the last one repeated.
  std::vector<loopback::Response> script{};
};

// A stand-in for Bing's Webmaster URL Submission API on 127.0.0.1, answering
// as the real one does, under ENDPOINT = http://127.0.0.1:PORT/webmaster/api.svc/json/:
//   POST ENDPOINT SubmitUrlbatch?apikey=KEY  {"siteUrl":...,"urlList":[...]}
//     {"d":null}                                        accepted, every URL of it
//     {"ErrorCode":3,"Message":"ERROR!!! InvalidApiKey"}   another key (HTTP 400)
//     {"ErrorCode":14,"Message":"ERROR!!! NotAuthorized"}  a site not verified
//     {"ErrorCode":8,...}                               no siteUrl, no urlList, over 500
//     {"ErrorCode":7,...}                               a URL not of the site: the batch refused
//     {"ErrorCode":2,"Message":"ERROR!!! Quota remaining for today: R, Submitted: N"}
//                                                       more than is left: the batch refused
//   GET ENDPOINT GetUrlSubmissionQuota?siteUrl=SITE&apikey=KEY
//     {"d":{"__type":"UrlSubmissionQuota:#...","DailyQuota":R,"MonthlyQuota":M}}
// It records every request.
class StandInBing {
 public:
  static app::Result<std::unique_ptr<StandInBing>> Start(StandInBingSettings settings = {});
  ~StandInBing();

  StandInBing(const StandInBing&) = delete;
  StandInBing& operator=(const StandInBing&) = delete;

  // The API's base address, ending with "/".
  text::Utf8Text Endpoint() const;
  const text::Utf8Text& Key() const { return m_settings.key; }
  // URLs left today.
  int Remaining() const;
  // The accepted URLs in order of arrival (UTF-8).
  std::vector<text::Utf8Text> AcceptedUrls() const;
  std::vector<loopback::RecordedRequest> Requests() const;
  // The bodies of the SubmitUrlbatch requests, in order.
  std::vector<std::string> SubmittedBodies() const;
  std::size_t RequestCount() const;

  void Stop();

 private:
  explicit StandInBing(StandInBingSettings settings);
  loopback::Response Submit(const loopback::RecordedRequest& request);
  loopback::Response Quota(const loopback::RecordedRequest& request);

  StandInBingSettings m_settings;
  mutable std::mutex m_mutex;
  int m_remaining;
  int m_monthRemaining;
  std::vector<std::string> m_accepted;
  std::size_t m_answered = 0;
  std::unique_ptr<loopback::LoopbackServer> m_server;
};

}  // namespace corvanel::demo
