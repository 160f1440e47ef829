#include "web/HttpSession.h"

#include <gtest/gtest.h>

#include "common/LoopbackHttps.h"
#include "loopback/LoopbackServer.h"

namespace corvanel::web {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

constexpr std::string_view kToken = "T0KEN-4f2a";
constexpr std::string_view kPassword = "pa55-9c1e";

WireRequest Get(std::string url) {
  WireRequest request;
  request.method = "GET";
  request.url = std::move(url);
  return request;
}

// Errors are classified, and their texts carry neither the token of the
// address nor a password.
void ExpectError(const Result<WireResponse>& result, TransportErrorCode code) {
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error().code, code) << result.Error().message;
  EXPECT_FALSE(result.Error().message.empty());
  EXPECT_EQ(result.Error().message.find(kToken), std::string::npos);
  EXPECT_EQ(result.Error().message.find(kPassword), std::string::npos);
}

TEST(TimeoutsForSecondsTest, DefaultsAndLimits) {
  for (int seconds : {0, -5, -1000}) EXPECT_EQ(TimeoutsForSeconds(seconds).receiveMs, 15000);
  const PhaseTimeouts thirty = TimeoutsForSeconds(30);
  EXPECT_EQ(thirty.resolveMs, 30000);
  EXPECT_EQ(thirty.connectMs, 30000);
  EXPECT_EQ(thirty.sendMs, 30000);
  EXPECT_EQ(thirty.receiveMs, 30000);
  EXPECT_EQ(TimeoutsForSeconds(2147483).connectMs, 2147483000);
  EXPECT_EQ(TimeoutsForSeconds(2147484).connectMs, 2147483647);
}

class HttpSessionTest : public testing::Test {
 protected:
  HttpSessionTest() : session(HttpSession::Create()) {}
  std::unique_ptr<HttpSession> session;
};

TEST_F(HttpSessionTest, RefusedConnection) {
  ASSERT_TRUE(session);
  const std::string url = "http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort()) +
                          "/urls?site=a&token=" + std::string(kToken);
  ExpectError(session->Perform(Get(url)), TransportErrorCode::kConnect);
}

TEST_F(HttpSessionTest, ProxyRefusedConnection) {
  ASSERT_TRUE(session);
  session->Settings().proxy = "127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort());
  session->Settings().credentials = Credentials{"user", std::string(kPassword)};
  ExpectError(session->Perform(Get("http://corvanel.invalid/?token=" + std::string(kToken))),
              TransportErrorCode::kConnect);
}

TEST_F(HttpSessionTest, SilentServerTimesOut) {
  ASSERT_TRUE(session);
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Stall(); });
  session->Settings().timeouts = PhaseTimeouts{1000, 1000, 1000, 1000};
  ExpectError(session->Perform(Get(server.Url("/?token=" + std::string(kToken)))),
              TransportErrorCode::kTimeout);
}

TEST_F(HttpSessionTest, CancelledBeforeStart) {
  ASSERT_TRUE(session);
  std::stop_source stop;
  stop.request_stop();
  WireRequest request = Get("http://127.0.0.1:1/");
  request.stopToken = stop.get_token();
  ExpectError(session->Perform(request), TransportErrorCode::kCancelled);
}

TEST_F(HttpSessionTest, UntrustedCertificate) {
  CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS();
  ASSERT_TRUE(session);
  LoopbackServer server(loopback::Scheme::kHttps);
  ExpectError(session->Perform(Get(server.Url("/?token=" + std::string(kToken)))),
              TransportErrorCode::kTls);
}

TEST_F(HttpSessionTest, OtherSchemesRefused) {
  ASSERT_TRUE(session);
  ExpectError(session->Perform(Get("file:///etc/hostname")), TransportErrorCode::kRefusedScheme);
  LoopbackServer server;
  server.SetDefaultHandler(
      [](const RecordedRequest&) { return Response::Redirect(301, "ftp://127.0.0.1/x"); });
  ExpectError(session->Perform(Get(server.Url("/"))), TransportErrorCode::kRefusedScheme);
}

TEST_F(HttpSessionTest, ReportsOnlyTheFinalResponsesHeaderLines) {
  ASSERT_TRUE(session);
  LoopbackServer server;
  server.Route("/a", [](const RecordedRequest&) { return Response::Redirect(302, "/b"); });
  server.Route("/b", [](const RecordedRequest&) {
    Response response = Response::Ok("b");
    response.headerLines = {"X-Final: 1", "Set-Cookie:x=1"};
    return response;
  });
  const Result<WireResponse> result = session->Perform(Get(server.Url("/a")));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.Value().status, 200);
  EXPECT_EQ(result.Value().headerLines,
            (std::vector<std::string>{"X-Final: 1", "Set-Cookie:x=1", "Content-Length: 1"}));
}

}  // namespace
}  // namespace corvanel::web
