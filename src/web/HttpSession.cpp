#include "web/HttpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "web/CurlExchange.h"

namespace corvanel::web {

PhaseTimeouts TimeoutsForSeconds(int seconds) {
  constexpr int kDefaultMs = 15000;
  const int ms =
      seconds < 1 ? kDefaultMs : static_cast<int>(std::min<long long>(seconds * 1000LL, INT_MAX));
  return PhaseTimeouts{ms, ms, ms, ms};
}

struct HttpSession::Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;  // holds the connection cache the easy handle uses

  ~Handles() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

HttpSession::HttpSession(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

HttpSession::~HttpSession() = default;

std::unique_ptr<HttpSession> HttpSession::Create() {
  InitialiseCurl();
  auto handles = std::make_unique<Handles>();
  handles->easy = curl_easy_init();
  handles->multi = curl_multi_init();
  if (handles->easy == nullptr || handles->multi == nullptr) return nullptr;
  return std::unique_ptr<HttpSession>(new HttpSession(std::move(handles)));
}

Result<WireResponse> HttpSession::Perform(const WireRequest& request) {
  CURLM* multi = m_handles->multi;
  CurlExchange exchange(m_handles->easy, multi, m_settings, request);
  if (!exchange.Start()) return exchange.Take();
  // A stop request wakes the wait below at once instead of at its next tick.
  std::stop_callback wake(request.stopToken, [multi] { curl_multi_wakeup(multi); });
  std::optional<CurlExchange::Clock::time_point> giveUpAt;  // after a stop
  for (;;) {
    if (request.stopToken.stop_requested()) {
      const auto now = CurlExchange::Clock::now();
      if (!giveUpAt) giveUpAt = now + request.stopGrace;
      if (now >= *giveUpAt) {
        exchange.Abort(CancelledError());
        break;
      }
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      exchange.Abort(TransportError{TransportErrorCode::kOther, "the transfer loop failed"});
      break;
    }
    bool hopDone = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == exchange.Easy() && !hopDone) {
        hopDone = true;
        exchange.HopDone(message->data.result);
      }
    }
    if (exchange.Ended()) break;
    // Done without a message for it: libcurl has nothing more to say of it.
    if (!hopDone && running == 0 && exchange.HopDone(CURLE_OK)) break;
    if (exchange.ClocksRanOut(CurlExchange::Clock::now())) break;
    auto wait = static_cast<int>(exchange.PollInterval().count());
    if (giveUpAt) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *giveUpAt - CurlExchange::Clock::now());
      wait = std::clamp(static_cast<int>(left.count()) + 1, 1, wait);
    }
    if (curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
      exchange.Abort(TransportError{TransportErrorCode::kOther, "the transfer loop failed"});
      break;
    }
  }
  return exchange.Take();
}

SessionPool& SessionPool::Shared() {
  static SessionPool pool;
  return pool;
}

std::unique_ptr<HttpSession> SessionPool::Take() {
  std::unique_ptr<HttpSession> session;
  {
    std::lock_guard lock(m_mutex);
    if (!m_idle.empty()) {
      session = std::move(m_idle.back());
      m_idle.pop_back();
    }
  }
  if (!session) return HttpSession::Create();
  session->Settings() = SessionSettings{};
  return session;
}

void SessionPool::Return(std::unique_ptr<HttpSession> session) {
  if (!session) return;
  {
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < kMaxIdle) {
      m_idle.push_back(std::move(session));
      return;
    }
  }
  // Enough sessions wait already: this one closes its connections here.
}

}  // namespace corvanel::web
