#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/Result.h"
#include "loopback/LoopbackServer.h"
#include "text/Text.h"

namespace corvanel::demo {

struct StandInSettings {
  // The one access token the stand-in accepts.
  text::Utf8Text token = "corvanel-demo-token";
  // Submissions it accepts before every further one is over quota.
  int dailyQuota = 100;
  // The same for the fast-indexing channel ("&type=daily"), a quota of its own.
  int fastQuota = 10;
  // When not empty, answers from this script instead, one response per
  // request in order and the last one repeated: what a real interface may
  // also do (fail, stall, close, answer oddly), for tests and benchmarks.
  std::vector<loopback::Response> script{};
  // Runs before every answer, with the request's 1-based number.
  std::function<void(int)> onRequest{};
};

// A stand-in for the search engine's URL-submission interface on 127.0.0.1,
// answering as the real one does: POST /urls?site=SITE&token=TOKEN with one
// URL per line as the body gives
//   {"remain":N,"success":S}                                 (N falls by S)
//   {"remain":N,"success":0,"not_same_site":[url]}           for another host's address
//   {"error":400,"message":"over quota"}                     once the quota is spent
//   {"error":401,"message":"token is not valid"}             for a wrong token
// and "site error" / "empty content" for a missing site or body. With
// "&type=daily" in the query the request goes to the fast-indexing channel,
// which answers {"remain_daily":N,"success_daily":S} (and the same lists and
// errors) from a quota of its own. The demo pushes to it; so do the tests and
// benchmarks of a run.
class StandInInterface {
 public:
  static app::Result<std::unique_ptr<StandInInterface>> Start(StandInSettings settings = {});
  ~StandInInterface();

  StandInInterface(const StandInInterface&) = delete;
  StandInInterface& operator=(const StandInInterface&) = delete;

  // "http://127.0.0.1:PORT/urls": what the run is given as its endpoint.
  text::Utf8Text Endpoint() const;
  const text::Utf8Text& Token() const { return m_settings.token; }

  // Submissions left today, on the ordinary and on the fast channel.
  int Remaining() const;
  int FastRemaining() const;
  // The next day: the whole quota again (a test's simulated days).
  void NewDay();
  // The accepted URLs in order of arrival, as they arrived (UTF-8).
  std::vector<text::Utf8Text> AcceptedUrls() const;
  std::vector<text::Utf8Text> AcceptedFastUrls() const;
  // Requests that reached the interface, accepted or not, as they arrived.
  std::vector<loopback::RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  // Waits until at least `count` requests arrived; false on time-out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops serving; also done on destruction. Safe to call twice.
  void Stop();

 private:
  explicit StandInInterface(StandInSettings settings);
  loopback::Response Answer(const loopback::RecordedRequest& request);

  StandInSettings m_settings;
  mutable std::mutex m_mutex;
  int m_remaining;
  int m_fastRemaining;
  std::vector<std::string> m_accepted;
  std::vector<std::string> m_acceptedFast;
  std::size_t m_answered = 0;
  std::unique_ptr<loopback::LoopbackServer> m_server;
};

}  // namespace corvanel::demo
