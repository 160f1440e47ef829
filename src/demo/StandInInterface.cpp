#include "demo/StandInInterface.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "json/QuoteJsonString.h"
#include "loopback/LoopbackServer.h"

namespace corvanel::demo {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The host (and port) of an address, lower-cased: what comes after an
// optional "http://" or "https://" up to the first "/", "?" or "#". The site
// may be given with or without its scheme; a URL to submit must have one.
std::string HostOf(std::string_view address) {
  const std::string lower = Lower(address);
  std::string_view rest = lower;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (rest.starts_with(scheme)) {
      rest.remove_prefix(scheme.size());
      break;
    }
  }
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

bool HasWebScheme(std::string_view url) {
  const std::string lower = Lower(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::string JsonList(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) list.push_back(',');
    list.append(json::QuoteJsonString(texts[i]));
  }
  list.push_back(']');
  return list;
}

loopback::Response Json(int status, std::string body) {
  loopback::Response response = loopback::Response::WithStatus(status, std::move(body));
  response.headerLines.push_back("Content-Type: application/json");
  return response;
}

loopback::Response Error(int code, std::string_view message) {
  return Json(code, "{\"error\":" + std::to_string(code) +
                        ",\"message\":" + json::QuoteJsonString(message) + "}");
}

// The body's URLs: one per line, blanks and a carriage return around each
// removed, empty lines skipped.
std::vector<std::string> BodyLines(std::string_view body) {
  std::vector<std::string> lines;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

StandInInterface::StandInInterface(StandInSettings settings)
    : m_settings(std::move(settings)),
      m_remaining(m_settings.dailyQuota),
      m_fastRemaining(m_settings.fastQuota) {}

StandInInterface::~StandInInterface() { Stop(); }

app::Result<std::unique_ptr<StandInInterface>> StandInInterface::Start(StandInSettings settings) {
  std::unique_ptr<StandInInterface> standIn(new StandInInterface(std::move(settings)));
  try {
    standIn->m_server = std::make_unique<loopback::LoopbackServer>(loopback::Scheme::kHttp);
  } catch (const std::exception& error) {
    return app::AppError{app::AppError::Code::kCannotListen,
                         std::string("cannot serve the stand-in interface: ") + error.what()};
  }
  StandInInterface* self = standIn.get();
  standIn->m_server->Route(
      "/urls", [self](const loopback::RecordedRequest& request) { return self->Answer(request); });
  standIn->m_server->SetDefaultHandler(
      [](const loopback::RecordedRequest&) { return Error(404, "not found"); });
  return standIn;
}

loopback::Response StandInInterface::Answer(const loopback::RecordedRequest& request) {
  if (m_settings.onRequest || !m_settings.script.empty()) {
    std::size_t number = 0;
    {
      const std::lock_guard lock(m_mutex);
      number = ++m_answered;
    }
    if (m_settings.onRequest) m_settings.onRequest(static_cast<int>(number));
    if (!m_settings.script.empty()) {
      return m_settings.script[std::min(number, m_settings.script.size()) - 1];
    }
  }
  if (request.method != "POST") return Error(405, "method not allowed");
  if (request.QueryValue("token").value_or("") != m_settings.token) {
    return Error(401, "token is not valid");
  }
  const std::string site = HostOf(request.QueryValue("site").value_or(""));
  if (site.empty()) return Error(400, "site error");
  const std::vector<std::string> urls = BodyLines(request.body);
  if (urls.empty()) return Error(400, "empty content");

  std::vector<std::string> sameSite, notSameSite, notValid;
  for (const std::string& url : urls) {
    if (!HasWebScheme(url) || HostOf(url).empty()) {
      notValid.push_back(url);
    } else if (HostOf(url) != site) {
      notSameSite.push_back(url);
    } else {
      sameSite.push_back(url);
    }
  }

  const bool fast = request.QueryValue("type").value_or("") == "daily";
  const std::lock_guard lock(m_mutex);
  int& remaining = fast ? m_fastRemaining : m_remaining;
  std::vector<std::string>& accepted = fast ? m_acceptedFast : m_accepted;
  const int success = static_cast<int>(sameSite.size());
  if (remaining <= 0 || success > remaining) return Error(400, "over quota");
  remaining -= success;
  accepted.insert(accepted.end(), sameSite.begin(), sameSite.end());

  const std::string_view suffix = fast ? "_daily" : "";
  std::string body = "{\"remain" + std::string(suffix) + "\":" + std::to_string(remaining) +
                     ",\"success" + std::string(suffix) + "\":" + std::to_string(success);
  if (!notSameSite.empty()) body.append(",\"not_same_site\":").append(JsonList(notSameSite));
  if (!notValid.empty()) body.append(",\"not_valid\":").append(JsonList(notValid));
  body.push_back('}');
  return Json(200, std::move(body));
}

text::Utf8Text StandInInterface::Endpoint() const { return m_server->Url("/urls"); }

void StandInInterface::NewDay() {
  const std::lock_guard lock(m_mutex);
  m_remaining = m_settings.dailyQuota;
}

int StandInInterface::Remaining() const {
  const std::lock_guard lock(m_mutex);
  return m_remaining;
}

int StandInInterface::FastRemaining() const {
  const std::lock_guard lock(m_mutex);
  return m_fastRemaining;
}

std::vector<text::Utf8Text> StandInInterface::AcceptedUrls() const {
  const std::lock_guard lock(m_mutex);
  return m_accepted;
}

std::vector<text::Utf8Text> StandInInterface::AcceptedFastUrls() const {
  const std::lock_guard lock(m_mutex);
  return m_acceptedFast;
}

std::vector<loopback::RecordedRequest> StandInInterface::Requests() const {
  return m_server->Requests();
}

std::size_t StandInInterface::RequestCount() const { return m_server->RequestCount(); }

bool StandInInterface::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  return m_server->WaitForRequests(count, timeout);
}

void StandInInterface::Stop() {
  if (m_server) m_server->Stop();
}

}  // namespace corvanel::demo
