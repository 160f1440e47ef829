#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Result.h"
#include "loopback/LoopbackServer.h"
#include "text/Text.h"

namespace corvanel::demo {

struct StandInIndexNowSettings {
  // The key the stand-in takes as served by the site: any other is answered 403.
  text::Utf8Text key = "corvanel-demo-key";
  // When not empty, answers from this script instead, one response per
  // request in order and the last one repeated (429, 500, a stall...).
  std::vector<loopback::Response> script{};
};

// A stand-in for an IndexNow endpoint on 127.0.0.1, answering as the
// protocol says: POST /indexnow with a JSON body {"host", "key",
// "keyLocation", "urlList"} gives
//   200  accepted (the URLs recorded)
//   400  no JSON object, a member missing, an empty or too long urlList
//   403  a key other than the settings' one
//   422  a URL whose host is not "host"
// For the tests and benchmarks of IndexNow runs; it records every body.
class StandInIndexNow {
 public:
  static app::Result<std::unique_ptr<StandInIndexNow>> Start(StandInIndexNowSettings settings = {});
  ~StandInIndexNow();

  StandInIndexNow(const StandInIndexNow&) = delete;
  StandInIndexNow& operator=(const StandInIndexNow&) = delete;

  // "http://127.0.0.1:PORT/indexnow".
  text::Utf8Text Endpoint() const;
  const text::Utf8Text& Key() const { return m_settings.key; }
  // The accepted URLs in order of arrival (UTF-8).
  std::vector<text::Utf8Text> AcceptedUrls() const;
  std::vector<loopback::RecordedRequest> Requests() const;
  std::size_t RequestCount() const;

  void Stop();

 private:
  explicit StandInIndexNow(StandInIndexNowSettings settings);
  loopback::Response Answer(const loopback::RecordedRequest& request);

  StandInIndexNowSettings m_settings;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_accepted;
  std::size_t m_answered = 0;
  std::unique_ptr<loopback::LoopbackServer> m_server;
};

}  // namespace corvanel::demo
