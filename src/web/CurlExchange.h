#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "web/HttpSession.h"
#include "web/Result.h"

// Inside the web folder only: one request, its redirects included, as a
// series of transfers on one libcurl handle. Whoever owns the multi handle
// drives it, so one loop can run one request (HttpSession) or many at once
// (ConcurrentRequests) with the same rules for each.
namespace corvanel::web {

// curl_global_init, once per process.
void InitialiseCurl();

// The error a stop request ends a request with.
TransportError CancelledError();

class CurlExchange {
 public:
  using Clock = std::chrono::steady_clock;

  // `easy` (reset for every hop) and `multi` stay the caller's; `settings`
  // and `request` must outlive the exchange.
  CurlExchange(CURL* easy, CURLM* multi, const SessionSettings& settings,
               const WireRequest& request);
  ~CurlExchange();

  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  // Adds the first hop to the multi handle; false when the exchange ended at
  // once (Take gives why).
  bool Start();
  // libcurl reported this handle's transfer done with `code`. True when the
  // exchange ended; false when the next hop of a redirect was started.
  bool HopDone(CURLcode code);
  // True when the request's total time or its idle time-out ran out by `now`;
  // the exchange has then ended.
  bool ClocksRanOut(Clock::time_point now);
  // Ends the exchange with `error` (a stop, a failed loop), unless it ended already.
  void Abort(TransportError error);

  CURL* Easy() const { return m_easy; }
  // How long the loop may wait for the network before it looks at
  // ClocksRanOut again: a fraction of a second while a clock runs (an idle
  // time-out or a total limit), so a time-out ends close to its time.
  std::chrono::milliseconds PollInterval() const { return m_watched ? kWatchedPoll : kIdlePoll; }
  static constexpr std::chrono::milliseconds kIdlePoll{1000};
  static constexpr std::chrono::milliseconds kWatchedPoll{100};
  bool Ended() const { return m_result.has_value(); }
  // The response or why none came; only once, when Ended().
  Result<WireResponse> Take();

  // Defined in the source; named here for its callbacks.
  struct Hop;
  struct Transfer;

 private:
  bool BeginHop();
  void End(Result<WireResponse> result);
  void Detach();

  CURL* const m_easy;
  CURLM* const m_multi;
  const SessionSettings& m_settings;
  const WireRequest& m_request;
  const Clock::time_point m_started;
  const Clock::time_point m_deadline;
  const std::chrono::milliseconds m_idle;
  const bool m_watched;
  std::string m_firstOrigin;
  int m_redirects = 0;
  bool m_added = false;
  std::unique_ptr<Hop> m_hop;
  std::unique_ptr<Transfer> m_transfer;
  std::optional<Result<WireResponse>> m_result;
};

}  // namespace corvanel::web
