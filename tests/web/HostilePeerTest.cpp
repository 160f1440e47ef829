#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "loopback/LoopbackServer.h"
#include "web/WebRequest.h"

// The request function against a peer that stalls, trickles, sends too much
// or redirects elsewhere: every request ends on its own within the bound it
// names, and no address byte becomes a header of its own.
namespace corvanel::web {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using std::chrono::milliseconds;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Time-out tests assert loosely: the named time, at most this much later.
constexpr milliseconds kSlack{1500};

struct TimeCase {
  const char* name;
  Response response;
  int timeoutSeconds;
  int totalSeconds;  // 0: no total bound
  RequestFailure expected;
  milliseconds named;  // the time the failure should come at
};

Response StallAfter(std::uint64_t bodyBytes, std::uint64_t after) {
  Response response;
  response.generatedBodyBytes = bodyBytes;
  response.stallAfterBodyBytes = after;
  return response;
}

Response Trickle(std::size_t bytes, milliseconds pause) {
  Response response;
  response.generatedBodyBytes = 10 * kMiB;
  response.trickleBytes = bytes;
  response.tricklePause = pause;
  return response;
}

std::vector<TimeCase> TimeCases() {
  return {
      {"SilentServer", Response::Stall(), 1, 0, RequestFailure::kTimedOut, milliseconds(1000)},
      {"HeadersThenSilence", StallAfter(1000, 0), 1, 0, RequestFailure::kTimedOut,
       milliseconds(1000)},
      {"StallAfterTwoMegabytes", StallAfter(4 * kMiB, 2 * kMiB), 2, 0, RequestFailure::kTimedOut,
       milliseconds(2000)},
      // 40 bytes every 200 ms: never silent for the 1-second time-out, so
      // only the total bound ends it.
      {"TricklingBody", Trickle(40, milliseconds(200)), 1, 2, RequestFailure::kTimeLimit,
       milliseconds(2000)},
      {"TotalBoundAlsoCoversASilentServer", Response::Stall(), 10, 1, RequestFailure::kTimeLimit,
       milliseconds(1000)},
  };
}

class TimeBoundTest : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeBoundTest, GivesUpWithinTheNamedTime) {
  const TimeCase& row = GetParam();
  LoopbackServer server;
  server.SetDefaultHandler([response = row.response](const RecordedRequest&) { return response; });
  WebRequestOptions options;
  options.timeoutSeconds = row.timeoutSeconds;
  options.transport.limits.totalSeconds = row.totalSeconds;

  const auto start = std::chrono::steady_clock::now();
  const WebResponse response = WebRequest(server.Url("/page"), options);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.failure, row.expected) << DescribeFailure(response.failure);
  EXPECT_GE(elapsed, row.named - milliseconds(100));
  EXPECT_LE(elapsed, row.named + kSlack);
}

INSTANTIATE_TEST_SUITE_P(Peers, TimeBoundTest, testing::ValuesIn(TimeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  const char* name;
  std::uint64_t bodyBytes;
  std::uint64_t limit;
  BodyOverflow overflow;
  int expectedStatus;
  std::uint64_t expectedBodyBytes;
  bool expectedTruncated;
  RequestFailure expectedFailure;
};

std::vector<SizeCase> SizeCases() {
  return {
      {"GigabyteFailsOnItsDeclaredLength", kGiB, kMiB, BodyOverflow::kFail, 0, 0, false,
       RequestFailure::kTooLarge},
      {"GigabyteCutAtTheLimit", kGiB, 4 * kMiB, BodyOverflow::kTruncate, 200, 4 * kMiB, true,
       RequestFailure::kNone},
      {"ExactlyTheLimitIsWhole", 5000, 5000, BodyOverflow::kFail, 200, 5000, false,
       RequestFailure::kNone},
      {"NoLimitTakesAll", 3 * kMiB, 0, BodyOverflow::kFail, 200, 3 * kMiB, false,
       RequestFailure::kNone},
  };
}

class SizeLimitTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeLimitTest, KeepsTheBodyWithinTheLimit) {
  const SizeCase& row = GetParam();
  LoopbackServer server;
  server.SetDefaultHandler([&row](const RecordedRequest&) {
    Response response;
    response.generatedBodyBytes = row.bodyBytes;
    return response;
  });
  WebRequestOptions options;
  options.timeoutSeconds = 10;
  options.transport.limits.maxBodyBytes = row.limit;
  options.transport.limits.overflow = row.overflow;
  const WebResponse response = WebRequest(server.Url("/big"), options);

  EXPECT_EQ(response.status, row.expectedStatus);
  EXPECT_EQ(response.body.size(), row.expectedBodyBytes);
  EXPECT_EQ(response.bodyTruncated, row.expectedTruncated);
  EXPECT_EQ(response.failure, row.expectedFailure) << DescribeFailure(response.failure);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SizeLimitTest, testing::ValuesIn(SizeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SizeLimitTest, UndeclaredLengthFailsWhileReceiving) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) {
    // No length: the body runs until the connection closes.
    Response response;
    response.headerLines = {"Connection: close", "Transfer-Encoding: identity"};
    response.generatedBodyBytes = 64 * kMiB;
    return response;
  });
  WebRequestOptions options;
  options.transport.limits.maxBodyBytes = kMiB;
  const WebResponse response = WebRequest(server.Url("/stream"), options);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.failure, RequestFailure::kTooLarge);
}

class RefusedUrlTest : public testing::TestWithParam<std::string> {};

TEST_P(RefusedUrlTest, NothingIsSent) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("x"); });
  const std::string url = server.Url("/a") + GetParam() + "X-Injected: 1";
  const WebResponse response = WebRequest(url);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.failure, RequestFailure::kRefusedUrl);
  EXPECT_EQ(server.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bytes, RefusedUrlTest,
                         testing::Values(std::string("\r\n"), std::string("\n"), std::string("\r"),
                                         std::string(1, '\0')));

// A redirect to another origin carries neither the query of the first
// address (a token travels there) nor its cookies; one to the same origin
// keeps the Referer whole.
struct RedirectCase {
  const char* name;
  int status;
  bool otherOrigin;
  const char* expectedMethod;
};

class RedirectRefererTest : public testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectRefererTest, RefererAndMethodAfterTheHop) {
  const RedirectCase& row = GetParam();
  LoopbackServer first;
  LoopbackServer other;
  LoopbackServer& target = row.otherOrigin ? other : first;
  const std::string landing = target.Url("/landing");
  first.Route("/urls",
              [&](const RecordedRequest&) { return Response::Redirect(row.status, landing); });
  target.Route("/landing", [](const RecordedRequest&) { return Response::Ok("{}"); });

  const std::string url = first.Url("/urls?site=www.example.com&token=s3cret#frag");
  const WebResponse response = WebRequest(
      url, {.method = Method::kPost, .body = "http://www.example.com/a", .cookies = "k=1"});
  ASSERT_EQ(response.status, 200);
  ASSERT_TRUE(target.WaitForRequests(row.otherOrigin ? 1 : 2, milliseconds(1000)));
  const RecordedRequest hop = target.Requests().back();
  EXPECT_EQ(hop.Path(), "/landing");
  EXPECT_EQ(hop.method, row.expectedMethod);
  const std::string referer = hop.Header("Referer").value_or("");
  if (row.otherOrigin) {
    EXPECT_EQ(referer, first.Url("/urls"));
    EXPECT_EQ(hop.Header("Cookie"), std::nullopt);
  } else {
    EXPECT_EQ(referer, url);
    EXPECT_EQ(hop.Header("Cookie"), "k=1");
  }
  if (std::string(row.expectedMethod) == "POST") {
    EXPECT_EQ(hop.body, "http://www.example.com/a");
  }
}

INSTANTIATE_TEST_SUITE_P(Hops, RedirectRefererTest,
                         testing::Values(RedirectCase{"TemporaryToOtherOrigin", 307, true, "POST"},
                                         RedirectCase{"PermanentToOtherOrigin", 308, true, "POST"},
                                         RedirectCase{"FoundToOtherOrigin", 302, true, "GET"},
                                         RedirectCase{"SeeOtherToOtherOrigin", 303, true, "GET"},
                                         RedirectCase{"TemporaryToSameOrigin", 307, false, "POST"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RedirectLimitTest, ALoopEndsAfterTenHops) {
  LoopbackServer server;
  server.SetDefaultHandler(
      [](const RecordedRequest&) { return Response::Redirect(302, "/again"); });
  const WebResponse response = WebRequest(server.Url("/again"));
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.failure, RequestFailure::kProtocol);
  EXPECT_EQ(server.RequestCount(), 11u);
}

}  // namespace
}  // namespace corvanel::web
