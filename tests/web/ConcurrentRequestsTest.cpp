#include "web/ConcurrentRequests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback/LoopbackServer.h"
#include "web/WebRequest.h"

namespace corvanel::web {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// Every request of the set, waited for until all have ended, by tag.
std::map<std::uint64_t, WebResponse> WaitForAll(ConcurrentRequests& requests) {
  std::map<std::uint64_t, WebResponse> ended;
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (requests.Pending() > 0 && std::chrono::steady_clock::now() < giveUp) {
    for (ConcurrentRequests::Ended& one : requests.Wait(giveUp)) {
      ended.emplace(one.tag, std::move(one.response));
    }
  }
  return ended;
}

// A server that answers a request only once `expected` requests are in, so an
// answer proves they were all on the wire together.
class GatheringServer {
 public:
  explicit GatheringServer(std::size_t expected) : m_expected(expected) {
    m_server.SetDefaultHandler([this](const RecordedRequest& request) {
      std::unique_lock lock(m_mutex);
      ++m_arrived;
      m_changed.notify_all();
      if (!m_changed.wait_for(lock, 10s, [this] { return m_arrived >= m_expected; })) {
        return Response::WithStatus(503, "never gathered");
      }
      return Response::Ok("page " + request.target);
    });
  }
  LoopbackServer& Server() { return m_server; }

 private:
  const std::size_t m_expected;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_arrived = 0;
  LoopbackServer m_server;  // last: its threads use the members above
};

TEST(ConcurrentRequestsTest, RequestsAreOnTheWireTogetherFromOneThread) {
  GatheringServer gathering(4);
  LoopbackServer& server = gathering.Server();
  ConcurrentRequests requests;
  for (std::uint64_t tag = 1; tag <= 4; ++tag) {
    requests.Start(tag, server.Url("/p" + std::to_string(tag)));
  }
  EXPECT_EQ(requests.Pending(), 4u);
  const std::map<std::uint64_t, WebResponse> ended = WaitForAll(requests);
  ASSERT_EQ(ended.size(), 4u);
  for (const auto& [tag, response] : ended) {
    EXPECT_EQ(response.status, 200) << tag;
    EXPECT_EQ(response.body, "page /p" + std::to_string(tag));
  }
  EXPECT_EQ(server.ConnectionCount(), 4);
  EXPECT_EQ(requests.Pending(), 0u);

  // Later requests reuse those connections.
  for (std::uint64_t tag = 5; tag <= 8; ++tag) requests.Start(tag, server.Url("/again"));
  EXPECT_EQ(WaitForAll(requests).size(), 4u);
  EXPECT_EQ(server.ConnectionCount(), 4);
}

// The same options give the same bytes on the wire and the same response as
// the request function, whatever the method, headers, body and cookies.
struct SameAsWebRequestCase {
  const char* name;
  WebRequestOptions options;
  const char* target;
};

void PrintTo(const SameAsWebRequestCase& c, std::ostream* os) { *os << c.name; }

class SameAsWebRequestTest : public ::testing::TestWithParam<SameAsWebRequestCase> {};

TEST_P(SameAsWebRequestTest, SameRequestAndResponse) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest& request) {
    Response response = Response::Ok("body of " + request.target);
    response.headerLines.push_back("Set-Cookie: seen=" + request.method + "; Path=/");
    response.headerLines.push_back("X-Extra: one");
    return response;
  });
  const std::string url = server.Url(GetParam().target);

  const WebResponse single = WebRequest(url, GetParam().options);
  ConcurrentRequests requests(GetParam().options);
  requests.Start(7, url);
  std::map<std::uint64_t, WebResponse> ended = WaitForAll(requests);
  ASSERT_EQ(ended.count(7), 1u);
  const WebResponse& concurrent = ended[7];

  const std::vector<RecordedRequest> recorded = server.Requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].method, recorded[0].method);
  EXPECT_EQ(recorded[1].target, recorded[0].target);
  EXPECT_EQ(recorded[1].headerLines, recorded[0].headerLines);
  EXPECT_EQ(recorded[1].body, recorded[0].body);

  EXPECT_EQ(concurrent.status, single.status);
  EXPECT_EQ(concurrent.body, single.body);
  EXPECT_EQ(concurrent.responseHeaders, single.responseHeaders);
  EXPECT_EQ(concurrent.responseCookies, single.responseCookies);
  EXPECT_EQ(concurrent.headers, single.headers);
  EXPECT_EQ(concurrent.cookies, single.cookies);
  EXPECT_EQ(concurrent.failure, single.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Options, SameAsWebRequestTest,
    ::testing::Values(
        SameAsWebRequestCase{"DefaultGet", {}, "/page?q=1"},
        SameAsWebRequestCase{
            "CrawlerLikeGet",
            {.headers = "user-agent: Mozilla/5.0 (crawler test)",
             .transport = {.limits = {.maxBodyBytes = 1 << 20,
                                      .overflow = BodyOverflow::kTruncate,
                                      .totalSeconds = 60}}},
            "/a/b.html"},
        // A local two-byte character in the body, sent in UTF-8.
        SameAsWebRequestCase{"PostWithBodyAndCookies",
                             {.method = Method::kPost,
                              .body = "a=1&b=\xC4\xE3",
                              .cookies = text::Text("Cookie: old=1; keep=2"),
                              .headers = "X-Custom: v\r\naccept: text/plain"},
                             "/form"},
        SameAsWebRequestCase{"HeadersAsWritten",
                             {.headers = "x-lower: kept as written",
                              .completeHeaders = false,
                              .normaliseHeaderNames = false},
                             "/raw"}),
    [](const ::testing::TestParamInfo<SameAsWebRequestCase>& info) { return info.param.name; });

// Each request keeps its own redirects, limits and failures while the others
// go on, and a quick one is not held up by a slow one.
TEST(ConcurrentRequestsTest, EachRequestEndsOnItsOwn) {
  LoopbackServer server;
  server.Route("/moved", [](const RecordedRequest&) { return Response::Redirect(302, "/new"); });
  server.Route("/new", [](const RecordedRequest&) { return Response::Ok("arrived"); });
  server.Route("/large",
               [](const RecordedRequest&) { return Response::Ok(std::string(5000, 'x')); });
  server.Route("/silent", [](const RecordedRequest&) { return Response::Stall(); });
  server.Route("/quick", [](const RecordedRequest&) { return Response::Ok("quick"); });

  WebRequestOptions options;
  options.timeoutSeconds = 2;
  options.transport.limits = {.maxBodyBytes = 1000, .overflow = BodyOverflow::kTruncate};
  ConcurrentRequests requests(options);
  requests.Start(1, server.Url("/silent"));
  requests.Start(2, server.Url("/moved"));
  requests.Start(3, server.Url("/large"));
  requests.Start(4, server.Url("/quick"));
  requests.Start(5, "http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort()) + "/");

  std::vector<std::uint64_t> order;
  std::map<std::uint64_t, WebResponse> ended;
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (requests.Pending() > 0 && std::chrono::steady_clock::now() < giveUp) {
    for (ConcurrentRequests::Ended& one : requests.Wait(giveUp)) {
      order.push_back(one.tag);
      ended.emplace(one.tag, std::move(one.response));
    }
  }
  ASSERT_EQ(ended.size(), 5u);
  EXPECT_EQ(order.back(), 1u) << "the silent server's request ends last, at its time-out";
  EXPECT_EQ(ended[1].failure, RequestFailure::kTimedOut);
  EXPECT_EQ(ended[2].status, 200);
  EXPECT_EQ(ended[2].body, "arrived");
  EXPECT_EQ(ended[3].status, 200);
  EXPECT_TRUE(ended[3].bodyTruncated);
  EXPECT_EQ(ended[3].body.size(), 1000u);
  EXPECT_EQ(ended[4].body, "quick");
  EXPECT_EQ(ended[5].failure, RequestFailure::kNoConnection);
}

TEST(ConcurrentRequestsTest, RefusedAddressEndsAtOnceWithoutRequest) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("x"); });
  ConcurrentRequests requests;
  requests.Start(1, server.Url("/a\r\nX-Injected: 1"));
  requests.Start(2, server.Url("/fine"));
  const std::map<std::uint64_t, WebResponse> ended = WaitForAll(requests);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended.at(1).failure, RequestFailure::kRefusedUrl);
  EXPECT_EQ(ended.at(1).status, 0);
  EXPECT_EQ(ended.at(2).status, 200);
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/fine");
}

TEST(ConcurrentRequestsTest, WaitReturnsEmptyWhenItsTimePasses) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Stall(); });
  ConcurrentRequests requests;
  requests.Start(1, server.Url("/slow"));
  const auto until = std::chrono::steady_clock::now() + 200ms;
  EXPECT_TRUE(requests.Wait(until).empty());
  EXPECT_GE(std::chrono::steady_clock::now(), until);
  EXPECT_EQ(requests.Pending(), 1u);
}

TEST(ConcurrentRequestsTest, StopEndsTheWaitAndEveryRequest) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Stall(); });
  std::stop_source stop;
  WebRequestOptions options;
  options.stopToken = stop.get_token();
  options.timeoutSeconds = 600;
  ConcurrentRequests requests(options);
  requests.Start(1, server.Url("/a"));
  requests.Start(2, server.Url("/b"));
  auto waited = std::async(std::launch::async, [&] { return requests.Wait(); });
  ASSERT_TRUE(server.WaitForRequests(2, 10s));
  stop.request_stop();
  ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(waited.get().empty());
  EXPECT_EQ(requests.Pending(), 0u);
}

}  // namespace
}  // namespace corvanel::web
