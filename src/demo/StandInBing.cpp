#include "demo/StandInBing.h"

#include <algorithm>
#include <exception>

#include "json/JsonObject.h"
#include "json/QuoteJsonString.h"
#include "submit/IndexNow.h"
#include "text/Codepage.h"

namespace corvanel::demo {
namespace {

constexpr std::string_view kBase = "/webmaster/api.svc/json/";
constexpr int kMaxUrls = 500;

// The host of an http(s) URL, lower-cased, without its port; empty for
// anything else.
std::string UrlHost(std::string_view url) { return submit::HostOf(url); }

loopback::Response Json(int status, std::string body) {
  loopback::Response response = loopback::Response::WithStatus(status, std::move(body));
  response.headerLines.push_back("Content-Type: application/json; charset=utf-8");
  return response;
}

loopback::Response Error(int code, std::string_view message) {
  return Json(400, "{\"ErrorCode\":" + std::to_string(code) +
                       ",\"Message\":" + json::QuoteJsonString(message) + "}");
}

}  // namespace

StandInBing::StandInBing(StandInBingSettings settings)
    : m_settings(std::move(settings)),
      m_remaining(m_settings.dailyQuota),
      m_monthRemaining(m_settings.monthlyQuota) {}

StandInBing::~StandInBing() { Stop(); }

app::Result<std::unique_ptr<StandInBing>> StandInBing::Start(StandInBingSettings settings) {
  std::unique_ptr<StandInBing> standIn(new StandInBing(std::move(settings)));
  try {
    standIn->m_server = std::make_unique<loopback::LoopbackServer>(loopback::Scheme::kHttp);
  } catch (const std::exception& error) {
    return app::AppError{app::AppError::Code::kCannotListen,
                         std::string("cannot serve the stand-in Bing API: ") + error.what()};
  }
  StandInBing* self = standIn.get();
  standIn->m_server->Route(std::string(kBase) + "SubmitUrlbatch",
                           [self](const loopback::RecordedRequest& r) { return self->Submit(r); });
  standIn->m_server->Route(std::string(kBase) + "GetUrlSubmissionQuota",
                           [self](const loopback::RecordedRequest& r) { return self->Quota(r); });
  standIn->m_server->SetDefaultHandler(
      [](const loopback::RecordedRequest&) { return Json(404, "{\"Message\":\"not found\"}"); });
  return standIn;
}

loopback::Response StandInBing::Submit(const loopback::RecordedRequest& request) {
  if (!m_settings.script.empty()) {
    const std::lock_guard lock(m_mutex);
    const std::size_t number = ++m_answered;
    return m_settings.script[std::min(number, m_settings.script.size()) - 1];
  }
  if (request.method != "POST") return Json(405, "{\"Message\":\"method not allowed\"}");
  if (request.QueryValue("apikey").value_or("") != m_settings.key) {
    return Error(3, "ERROR!!! InvalidApiKey");
  }
  json::JsonObject body;
  if (!body.Parse(text::Utf8ToAnsi(request.body)) || body.TypeOf() != json::kTypeObject) {
    return Error(8, "ERROR!!! InvalidParameter");
  }
  const std::string site = text::AnsiToUtf8(body.GetText("siteUrl"));
  const int count = body.Count("urlList");
  if (site.empty() || count == 0) return Error(8, "ERROR!!! InvalidParameter");
  if (count > kMaxUrls) return Error(8, "ERROR!!! Exceeded the maximum of 500 urls");
  if (!m_settings.siteHost.empty() &&
      UrlHost(site) != submit::HostOf("http://" + m_settings.siteHost)) {
    return Error(14, "ERROR!!! NotAuthorized");
  }
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) {
    urls.push_back(text::AnsiToUtf8(body.GetElementText(i, "urlList")));
    if (UrlHost(urls.back()).empty() || UrlHost(urls.back()) != UrlHost(site)) {
      return Error(7, "ERROR!!! InvalidUrl: " + urls.back());
    }
  }
  const std::lock_guard lock(m_mutex);
  const int left = std::min(m_remaining, m_monthRemaining);
  if (count > left) {
    return Error(2, "ERROR!!! Quota remaining for today: " + std::to_string(left) +
                        ", Submitted: " + std::to_string(count));
  }
  m_remaining -= count;
  m_monthRemaining -= count;
  m_accepted.insert(m_accepted.end(), urls.begin(), urls.end());
  return Json(200, "{\"d\":null}");
}

loopback::Response StandInBing::Quota(const loopback::RecordedRequest& request) {
  if (request.method != "GET") return Json(405, "{\"Message\":\"method not allowed\"}");
  if (request.QueryValue("apikey").value_or("") != m_settings.key) {
    return Error(3, "ERROR!!! InvalidApiKey");
  }
  const std::string site = request.QueryValue("siteUrl").value_or("");
  if (site.empty()) return Error(8, "ERROR!!! InvalidParameter");
  if (!m_settings.siteHost.empty() &&
      UrlHost(site) != submit::HostOf("http://" + m_settings.siteHost)) {
    return Error(14, "ERROR!!! NotAuthorized");
  }
  const std::lock_guard lock(m_mutex);
  return Json(200,
              "{\"d\":{\"__type\":\"UrlSubmissionQuota:#Microsoft.Bing.Webmaster.Api\","
              "\"DailyQuota\":" +
                  std::to_string(m_remaining) +
                  ",\"MonthlyQuota\":" + std::to_string(m_monthRemaining) + "}}");
}

text::Utf8Text StandInBing::Endpoint() const { return m_server->Url(kBase); }

int StandInBing::Remaining() const {
  const std::lock_guard lock(m_mutex);
  return m_remaining;
}

std::vector<text::Utf8Text> StandInBing::AcceptedUrls() const {
  const std::lock_guard lock(m_mutex);
  return m_accepted;
}

std::vector<loopback::RecordedRequest> StandInBing::Requests() const {
  return m_server->Requests();
}

std::vector<std::string> StandInBing::SubmittedBodies() const {
  std::vector<std::string> bodies;
  for (const loopback::RecordedRequest& request : m_server->Requests()) {
    if (request.Path().ends_with("SubmitUrlbatch")) bodies.push_back(request.body);
  }
  return bodies;
}

std::size_t StandInBing::RequestCount() const { return m_server->RequestCount(); }

void StandInBing::Stop() {
  if (m_server) m_server->Stop();
}

}  // namespace corvanel::demo
