#include "demo/StandInIndexNow.h"

#include <algorithm>
#include <exception>

#include "json/JsonObject.h"
#include "submit/IndexNow.h"
#include "text/Codepage.h"

namespace corvanel::demo {
namespace {

constexpr int kMaxUrls = 10000;

// The host of an http(s) URL, lower-cased, without its port; empty for
// anything else.
std::string UrlHost(std::string_view url) { return submit::HostOf(url); }

loopback::Response Status(int status) { return loopback::Response::WithStatus(status); }

}  // namespace

StandInIndexNow::StandInIndexNow(StandInIndexNowSettings settings)
    : m_settings(std::move(settings)) {}

StandInIndexNow::~StandInIndexNow() { Stop(); }

app::Result<std::unique_ptr<StandInIndexNow>> StandInIndexNow::Start(
    StandInIndexNowSettings settings) {
  std::unique_ptr<StandInIndexNow> standIn(new StandInIndexNow(std::move(settings)));
  try {
    standIn->m_server = std::make_unique<loopback::LoopbackServer>(loopback::Scheme::kHttp);
  } catch (const std::exception& error) {
    return app::AppError{
        app::AppError::Code::kCannotListen,
        std::string("cannot serve the stand-in IndexNow endpoint: ") + error.what()};
  }
  StandInIndexNow* self = standIn.get();
  standIn->m_server->Route("/indexnow", [self](const loopback::RecordedRequest& request) {
    return self->Answer(request);
  });
  return standIn;
}

loopback::Response StandInIndexNow::Answer(const loopback::RecordedRequest& request) {
  if (!m_settings.script.empty()) {
    const std::lock_guard lock(m_mutex);
    const std::size_t number = ++m_answered;
    return m_settings.script[std::min(number, m_settings.script.size()) - 1];
  }
  if (request.method != "POST") return Status(405);
  json::JsonObject body;
  if (!body.Parse(text::Utf8ToAnsi(request.body)) || body.TypeOf() != json::kTypeObject) {
    return Status(400);
  }
  const std::string host = text::AnsiToUtf8(body.GetText("host"));
  const std::string key = text::AnsiToUtf8(body.GetText("key"));
  const int count = body.Count("urlList");
  if (host.empty() || key.empty() || body.GetText("keyLocation").empty() || count == 0 ||
      count > kMaxUrls) {
    return Status(400);
  }
  if (key != m_settings.key) return Status(403);
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) {
    urls.push_back(text::AnsiToUtf8(body.GetElementText(i, "urlList")));
    if (UrlHost(urls.back()) != submit::HostOf("http://" + host)) return Status(422);
  }
  const std::lock_guard lock(m_mutex);
  m_accepted.insert(m_accepted.end(), urls.begin(), urls.end());
  return Status(200);
}

text::Utf8Text StandInIndexNow::Endpoint() const { return m_server->Url("/indexnow"); }

std::vector<text::Utf8Text> StandInIndexNow::AcceptedUrls() const {
  const std::lock_guard lock(m_mutex);
  return m_accepted;
}

std::vector<loopback::RecordedRequest> StandInIndexNow::Requests() const {
  return m_server->Requests();
}

std::size_t StandInIndexNow::RequestCount() const { return m_server->RequestCount(); }

void StandInIndexNow::Stop() {
  if (m_server) m_server->Stop();
}

}  // namespace corvanel::demo
