#include "web/WebRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stop_token>
#include <thread>

#include "common/LoopbackHttps.h"
#include "loopback/LoopbackServer.h"
#include "web/HttpObject.h"

namespace corvanel::web {
namespace {

using std::chrono::milliseconds;
using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using loopback::Scheme;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::string_view kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Header lines the transport adds on its own; every other line must come from the request.
bool IsTransportLine(const std::string& line) {
  return line.rfind("Host: ", 0) == 0 || line.rfind("Content-Length: ", 0) == 0;
}

std::vector<std::string> RequestLines(const RecordedRequest& request) {
  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    if (!IsTransportLine(line)) lines.push_back(line);
  }
  return lines;
}

class WebRequestTest : public testing::Test {
 protected:
  WebRequestTest() {
    server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("hello"); });
  }

  RecordedRequest OnlyRequest() const {
    const auto requests = server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  LoopbackServer server;
};

TEST_F(WebRequestTest, UrlAloneSendsTheFourDefaultLinesInOrder) {
  const std::string url = server.Url("/page?id=1");
  const WebResponse response = WebRequest(url);

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "hello");
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/page?id=1");
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_THAT(RequestLines(request),
              ElementsAre("Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                          "User-Agent: " + std::string(kDefaultAgent)));
  EXPECT_EQ(request.headerLines.front(), "Host: 127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_EQ(response.headers,
            "Accept: */*\r\nReferer: " + url +
                "\r\nAccept-Language: zh-cn\r\nUser-Agent: " + std::string(kDefaultAgent));
}

TEST_F(WebRequestTest, PostAddsTheFormTypeAndSendsTheBodyInUtf8) {
  // 中文 in code page 936.
  const WebResponse response =
      WebRequest(server.Url("/urls"), {.method = Method::kPost, .body = "u=\xD6\xD0\xCE\xC4"});

  EXPECT_EQ(response.status, 200);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "u=\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(request.Header("Content-Length"), "8");
  EXPECT_THAT(RequestLines(request),
              ElementsAre("Accept: */*", "Referer: " + server.Url("/urls"),
                          "Accept-Language: zh-cn", "User-Agent: " + std::string(kDefaultAgent),
                          "Content-Type: application/x-www-form-urlencoded"));
}

TEST_F(WebRequestTest, BodyBytesGoOutUnconvertedAndWinOverBody) {
  WebRequest(server.Url("/raw"), {.method = Method::kPost,
                                  .body = "ignored",
                                  .bodyBytes = std::string_view("\xD6\xD0\x00\xFF", 4)});
  EXPECT_EQ(OnlyRequest().body, std::string("\xD6\xD0\x00\xFF", 4));
}

TEST_F(WebRequestTest, LargePostIsSentWithoutExpectContinue) {
  const std::string big(3 << 20, 'x');
  const WebResponse response =
      WebRequest(server.Url("/big"), {.method = Method::kPost, .body = big});
  EXPECT_EQ(response.status, 200);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.Header("Expect"), std::nullopt);
  EXPECT_EQ(request.body, big);
}

struct MethodCase {
  const char* name;
  int index;
  const char* expected;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class MethodTableTest : public testing::TestWithParam<MethodCase> {};

TEST_P(MethodTableTest, SendsTheIndexedMethod) {
  LoopbackServer server;
  const WebResponse response =
      WebRequest(server.Url("/m"), {.method = static_cast<Method>(GetParam().index)});
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests().front().method, GetParam().expected);
  EXPECT_EQ(server.Requests().front().target, "/m");
  EXPECT_EQ(response.status, 404);
  const bool post = std::string_view(GetParam().expected) == "POST";
  EXPECT_EQ(server.Requests().front().Header("Content-Type").has_value(), post);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MethodTableTest,
    testing::Values(MethodCase{"Get", 0, "GET"}, MethodCase{"Post", 1, "POST"},
                    MethodCase{"Head", 2, "HEAD"}, MethodCase{"Put", 3, "PUT"},
                    MethodCase{"Options", 4, "OPTIONS"}, MethodCase{"Delete", 5, "DELETE"},
                    MethodCase{"Trace", 6, "TRACE"}, MethodCase{"Connect", 7, "CONNECT"},
                    MethodCase{"AboveRange", 8, "GET"}, MethodCase{"BelowRange", -1, "GET"}),
    [](const testing::TestParamInfo<MethodCase>& info) { return info.param.name; });

TEST_F(WebRequestTest, ChecksIgnoreCaseAndLookAnywhereInTheBlock) {
  const WebResponse response = WebRequest(
      server.Url("/"), {.headers = "user-agent: Crawler/1.0\r\nx-note: see Referer: elsewhere"});

  EXPECT_THAT(RequestLines(OnlyRequest()),
              ElementsAre("User-Agent: Crawler/1.0", "X-Note: see Referer: elsewhere",
                          "Accept: */*", "Accept-Language: zh-cn"));
  EXPECT_EQ(response.headers,
            "User-Agent: Crawler/1.0\r\nX-Note: see Referer: elsewhere\r\nAccept: */*\r\n"
            "Accept-Language: zh-cn");
}

TEST_F(WebRequestTest, NormalisingOffKeepsNamesAsWritten) {
  WebRequest(server.Url("/"),
             {.headers = "x-lower: 1\r\naccept-LANGUAGE: en", .normaliseHeaderNames = false});
  EXPECT_THAT(
      RequestLines(OnlyRequest()),
      ElementsAre("x-lower: 1", "accept-LANGUAGE: en", "Accept: */*", "Referer: " + server.Url("/"),
                  "User-Agent: " + std::string(kDefaultAgent)));
}

TEST_F(WebRequestTest, CompletingOffSendsOnlyTheCallersLines) {
  WebRequest(server.Url("/"), {.headers = "X-Only: 1", .completeHeaders = false});
  EXPECT_THAT(RequestLines(OnlyRequest()), ElementsAre("X-Only: 1"));
}

TEST_F(WebRequestTest, ReusedHeaderBlockCarriesTheFirstReferer) {
  const WebResponse first = WebRequest(server.Url("/first"));
  WebRequest(server.Url("/second"), {.headers = first.headers});
  EXPECT_EQ(server.Requests().at(1).Header("Referer"), server.Url("/first"));
}

struct HeaderLineCase {
  const char* name;
  std::string headers;
  bool normalise;
  std::vector<std::string> expected;  // lines received, defaults off
};

void PrintTo(const HeaderLineCase& c, std::ostream* os) { *os << c.name; }

class HeaderLineRulesTest : public testing::TestWithParam<HeaderLineCase> {};

TEST_P(HeaderLineRulesTest, SendsWhatTheRulesAllow) {
  LoopbackServer server;
  WebRequest(server.Url("/"), {.headers = GetParam().headers,
                               .completeHeaders = false,
                               .normaliseHeaderNames = GetParam().normalise});
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(RequestLines(server.Requests().front()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLineRulesTest,
    testing::Values(
        HeaderLineCase{"KeepAliveSkipped", "Connection: keep-alive\r\nX-A: 1", true, {"X-A: 1"}},
        HeaderLineCase{"KeepAliveOtherCaseSent",
                       "Connection: Keep-Alive\r\nX-A: 1",
                       true,
                       {"Connection: Keep-Alive", "X-A: 1"}},
        HeaderLineCase{
            "SingleKeepAliveLineSent", "Connection: keep-alive", true, {"Connection: keep-alive"}},
        HeaderLineCase{"LineWithoutColonSkipped",
                       "X-A: 1\r\nno colon\r\n\r\nX-B: 2",
                       false,
                       {"X-A: 1", "X-B: 2"}},
        HeaderLineCase{"SingleLineWithoutColon", "no colon", false, {}},
        HeaderLineCase{"BlanksAroundNameAndValueTrimmed", " X-A :  1 ", false, {"X-A: 1"}},
        HeaderLineCase{
            "LaterValueReplaces", "X-A: 1\r\nX-B: 2\r\nx-a: 3", false, {"X-A: 3", "X-B: 2"}},
        HeaderLineCase{"EmptyValueRemoves", "X-A: 1\r\nX-B: 2\r\nX-A:", false, {"X-B: 2"}},
        HeaderLineCase{"LineFeedInValueRefused", "X-A: 1\nX-Evil: 2\r\nX-B: 2", false, {"X-B: 2"}},
        HeaderLineCase{"BadNameRefused", "X A: 1\r\n: 2\r\nX-B: 2", false, {"X-B: 2"}}),
    [](const testing::TestParamInfo<HeaderLineCase>& info) { return info.param.name; });

TEST_F(WebRequestTest, NonAsciiTextGoesOutInUtf8) {
  // 中文 in code page 936 in the path, the query and a header value.
  WebRequest(server.Url("/p/\xD6\xD0\xCE\xC4?q=\xD6\xD0 x"),
             {.headers = "X-Name: \xD6\xD0\xCE\xC4", .completeHeaders = false});
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.target, "/p/%E4%B8%AD%E6%96%87?q=%E4%B8%AD%20x");
  EXPECT_EQ(request.Header("X-Name"), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(WebRequestTest, ResponseHeadersComeBackAsLocalTextWithoutStatusLine) {
  server.Route("/h", [](const RecordedRequest&) {
    Response response = Response::Ok("x", "text/plain");
    response.headerLines.push_back("X-Name: \xE4\xB8\xAD\xE6\x96\x87");
    return response;
  });
  const WebResponse response = WebRequest(server.Url("/h"));
  EXPECT_EQ(response.responseHeaders,
            "Content-Type: text/plain\r\nX-Name: \xD6\xD0\xCE\xC4\r\nContent-Length: 1");
}

TEST_F(WebRequestTest, ErrorStatusesComeBackLikeSuccess) {
  server.Route("/missing", [](const RecordedRequest&) {
    Response response = Response::WithStatus(404, "gone");
    response.headerLines.push_back("Set-Cookie: seen=1; Path=/");
    return response;
  });
  const WebResponse response = WebRequest(server.Url("/missing"));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "gone");
  EXPECT_EQ(response.responseCookies, "seen=1");
  EXPECT_EQ(response.cookies, std::nullopt);
}

TEST_F(WebRequestTest, ResponseCookiesFollowTheSetCookieRules) {
  server.Route("/set", [](const RecordedRequest&) {
    Response response = Response::Ok("");
    response.headerLines = {"Set-Cookie: a=1; Path=/", "set-cookie: lower=1", "Set-Cookie:tight=1",
                            "Set-Cookie: b=2"};
    return response;
  });
  EXPECT_EQ(WebRequest(server.Url("/set")).responseCookies, "a=1; b=2");
}

TEST_F(WebRequestTest, CookiesAreCleanedSentAndMergedAcrossRequests) {
  server.Route("/login", [](const RecordedRequest&) {
    Response response = Response::Ok("");
    response.headerLines.push_back("Set-Cookie: b=2; HttpOnly");
    return response;
  });
  server.Route("/logout", [](const RecordedRequest&) {
    Response response = Response::Ok("");
    response.headerLines.push_back("Set-Cookie: a=deleted; Max-Age=0");
    return response;
  });

  const WebResponse first = WebRequest(server.Url("/login"), {.cookies = "Cookie: a=1"});
  EXPECT_EQ(first.cookies, "b=2; a=1");
  EXPECT_EQ(first.responseCookies, "b=2; a=1");

  const WebResponse second = WebRequest(server.Url("/logout"), {.cookies = first.cookies});
  EXPECT_EQ(second.cookies, "b=2");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Cookie"), "a=1");
  EXPECT_EQ(requests[1].Header("Cookie"), "b=2; a=1");
}

TEST_F(WebRequestTest, OmittedAndEmptyCookiesDiffer) {
  server.SetDefaultHandler([](const RecordedRequest&) {
    Response response = Response::Ok("");
    response.headerLines.push_back("Set-Cookie: s=1");
    return response;
  });
  const WebResponse omitted = WebRequest(server.Url("/"));
  const WebResponse empty = WebRequest(server.Url("/"), {.cookies = ""});
  const WebResponse unmerged =
      WebRequest(server.Url("/"), {.cookies = "k=1", .autoMergeCookies = false});

  EXPECT_EQ(omitted.cookies, std::nullopt);
  EXPECT_EQ(empty.cookies, "s=1");
  EXPECT_EQ(unmerged.cookies, "k=1");
  EXPECT_EQ(unmerged.responseCookies, "s=1");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Header("Cookie"), std::nullopt);
  EXPECT_EQ(requests[1].Header("Cookie"), std::nullopt);  // an empty value sets no header
  EXPECT_EQ(requests[2].Header("Cookie"), "k=1");
}

class RedirectTest : public WebRequestTest {
 protected:
  RedirectTest() {
    server.Route("/old", [](const RecordedRequest&) {
      Response response = Response::Redirect(302, "/new");
      response.headerLines.push_back("Set-Cookie: hop=1");
      return response;
    });
    server.Route("/new", [](const RecordedRequest&) { return Response::Ok("new page"); });
  }
};

TEST_F(RedirectTest, FollowedByDefaultReportingTheFinalResponse) {
  const WebResponse response = WebRequest(server.Url("/old"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "new page");
  EXPECT_EQ(response.responseHeaders.find("Location"), std::string::npos);
  EXPECT_EQ(response.responseCookies, "");
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.Requests()[1].target, "/new");
}

TEST_F(RedirectTest, NotFollowedOnRequest) {
  const WebResponse response = WebRequest(server.Url("/old"), {.noRedirect = true});
  EXPECT_EQ(response.status, 302);
  EXPECT_NE(response.responseHeaders.find("Location: /new"), std::string::npos);
  EXPECT_EQ(response.responseCookies, "hop=1");
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(RedirectTest, KeptObjectKeepsRedirectsOffAndAFreshOneDoesNot) {
  HttpObject kept;
  WebRequest(server.Url("/old"), {.noRedirect = true, .httpObject = &kept});
  EXPECT_EQ(WebRequest(server.Url("/old"), {.httpObject = &kept}).status, 302);
  EXPECT_EQ(WebRequest(server.Url("/old")).status, 200);
}

TEST_F(RedirectTest, OnlyHttpAndHttpsAreFetched) {
  server.Route("/to-file", [](const RecordedRequest&) {
    return Response::Redirect(302, "file:///etc/hostname");
  });
  const WebResponse redirected = WebRequest(server.Url("/to-file"));
  EXPECT_EQ(redirected.status, 0);
  EXPECT_EQ(redirected.body, "");

  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "dict://127.0.0.1/x"}) {
    const WebResponse refused = WebRequest(url);
    EXPECT_EQ(refused.status, 0) << url;
    EXPECT_EQ(refused.body, "") << url;
  }
}

TEST_F(WebRequestTest, SilentServerGivesUpAfterTheReceiveTimeout) {
  server.Route("/silent", [](const RecordedRequest&) { return Response::Stall(); });
  const auto start = std::chrono::steady_clock::now();
  const WebResponse response = WebRequest(server.Url("/silent"), {.timeoutSeconds = 1});
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.responseHeaders, "");
  EXPECT_GE(elapsed, milliseconds(900));
  EXPECT_LT(elapsed, milliseconds(10000));
}

TEST_F(WebRequestTest, SlowButSteadyDownloadOutlastsTheTimeout) {
  server.Route("/slow", [](const RecordedRequest&) {
    Response response = Response::Ok(std::string(800, 'z'));
    response.bodyPieces = 8;
    response.piecePause = milliseconds(250);
    return response;
  });
  const WebResponse response = WebRequest(server.Url("/slow"), {.timeoutSeconds = 1});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, std::string(800, 'z'));
}

TEST(WebRequestFailureTest, ClosedPortGivesStatusZero) {
  const WebResponse response =
      WebRequest("http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort()) + "/",
                 {.timeoutSeconds = 2});
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.responseHeaders, "");
}

TEST_F(WebRequestTest, ClosedWithoutAnswerGivesStatusZero) {
  server.Route("/drop", [](const RecordedRequest&) { return Response::Close(); });
  const WebResponse response = WebRequest(server.Url("/drop"), {.cookies = "a=1"});
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.responseCookies, "a=1");  // merging still rewrites the caller's list
  EXPECT_EQ(response.cookies, "a=1");
}

TEST_F(WebRequestTest, CancellationEndsARequestAtOnce) {
  server.Route("/silent", [](const RecordedRequest&) { return Response::Stall(); });
  std::stop_source stop;
  std::jthread canceller([&] {
    server.WaitForRequests(1, milliseconds(5000));
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const WebResponse response =
      WebRequest(server.Url("/silent"), {.timeoutSeconds = 60, .stopToken = stop.get_token()});
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000));
}

TEST_F(WebRequestTest, StoppedBeforehandSendsNothing) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(WebRequest(server.Url("/"), {.stopToken = stop.get_token()}).status, 0);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(WebRequestTest, KeptObjectReusesItsConnection) {
  HttpObject kept;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(WebRequest(server.Url("/k"), {.httpObject = &kept}).body, "hello");
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(WebRequestTest, PooledRequestsReuseConnectionsToo) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WebRequest(server.Url("/p")).body, "hello");
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(WebRequestTest, ManyThreadsAtOnce) {
  server.SetDefaultHandler(
      [](const RecordedRequest& request) { return Response::Ok("echo " + request.target); });
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::atomic<int> good{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const std::string target = "/t" + std::to_string(t) + "/" + std::to_string(i);
          const WebResponse response = WebRequest(server.Url(target));
          if (response.status == 200 && response.body == "echo " + target) ++good;
        }
      });
    }
  }
  EXPECT_EQ(good.load(), kThreads * kEach);
  EXPECT_EQ(server.RequestCount(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(WebRequestTest, ProxyGetsTheRequestWithExplicitBasicCredentials) {
  // The loopback server stands in for the proxy; the target host is never resolved.
  const WebResponse response = WebRequest("http://corvanel.invalid/x?q=1",
                                          {.proxy = "127.0.0.1:" + std::to_string(server.Port()),
                                           .proxyUser = "user",
                                           .proxyPassword = "pass"});
  EXPECT_EQ(response.status, 200);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.target, "http://corvanel.invalid/x?q=1");
  EXPECT_EQ(request.Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(request.Header("Authorization"), std::nullopt);
  EXPECT_EQ(request.Header("Proxy-Connection"), std::nullopt);
}

// Sets a variable of this process's environment; the empty value removes it.
void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

TEST_F(WebRequestTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort());
  SetEnvironment("http_proxy", dead);
  SetEnvironment("all_proxy", dead);
  const WebResponse response = WebRequest(server.Url("/direct"));
  SetEnvironment("http_proxy", "");
  SetEnvironment("all_proxy", "");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(OnlyRequest().target, "/direct");
}

TEST_F(WebRequestTest, CredentialsNeedAProxy) {
  WebRequest(server.Url("/"), {.proxyUser = "user", .proxyPassword = "pass"});
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.Header("Proxy-Authorization"), std::nullopt);
  EXPECT_EQ(request.Header("Authorization"), std::nullopt);
}

// The credentials of "user"/"pass" for the server, given with `proxy` as
// the request function takes them.
WebRequestOptions ServerCredentialsThrough(const LoopbackServer& proxy) {
  return {.proxy = "127.0.0.1:" + std::to_string(proxy.Port()),
          .proxyUser = "user",
          .proxyPassword = "pass",
          .credentialTarget = CredentialTarget::kServer};
}

TEST_F(WebRequestTest, ServerCredentialsAnswerTheServersChallenge) {
  server.SetDefaultHandler([](const RecordedRequest& request) {
    if (request.Header("Authorization") == "Basic dXNlcjpwYXNz") return Response::Ok("inside");
    Response challenge = Response::WithStatus(401, "who?");
    challenge.headerLines.push_back("WWW-Authenticate: Basic realm=\"test\"");
    return challenge;
  });
  const WebResponse response =
      WebRequest("http://corvanel.invalid/secret", ServerCredentialsThrough(server));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "inside");
  for (const RecordedRequest& request : server.Requests()) {
    EXPECT_EQ(request.Header("Proxy-Authorization"), std::nullopt);
  }
}

// The hop to another origin goes without the server's credentials but is
// otherwise a whole request: its answer still comes back.
TEST_F(WebRequestTest, ServerCredentialsStayBehindOnARedirectToAnotherOrigin) {
  server.SetDefaultHandler([](const RecordedRequest& request) {
    if (request.target == "http://one.invalid/start") {
      return Response::Redirect(302, "http://two.invalid/landing");
    }
    Response landed = Response::Ok("landed");
    landed.headerLines.push_back("X-Landed: yes");
    return landed;
  });
  const WebResponse response =
      WebRequest("http://one.invalid/start", ServerCredentialsThrough(server));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "landed");
  EXPECT_NE(response.responseHeaders.find("X-Landed: yes"), std::string::npos);
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.Requests()[1].target, "http://two.invalid/landing");
  EXPECT_EQ(server.Requests()[1].Header("Authorization"), std::nullopt);
}

TEST_F(WebRequestTest, KeptObjectKeepsItsProxy) {
  HttpObject kept;
  const std::string proxy = "127.0.0.1:" + std::to_string(server.Port());
  WebRequest("http://corvanel.invalid/one", {.proxy = proxy, .httpObject = &kept});
  const WebResponse second = WebRequest("http://corvanel.invalid/two", {.httpObject = &kept});
  EXPECT_EQ(second.status, 200);
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.Requests()[1].target, "http://corvanel.invalid/two");
}

TEST_F(WebRequestTest, ProxyTunnelCarriesTheProxyCredentials) {
  // The stand-in proxy refuses the tunnel, so no response comes; what matters
  // is that the credentials went with the CONNECT.
  const WebResponse response = WebRequest("https://corvanel.invalid/x",
                                          {.proxy = "127.0.0.1:" + std::to_string(server.Port()),
                                           .proxyUser = "user",
                                           .proxyPassword = "pass"});
  EXPECT_EQ(response.status, 0);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.method, "CONNECT");
  EXPECT_EQ(request.target, "corvanel.invalid:443");
  EXPECT_EQ(request.Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(request.Header("Referer"), std::nullopt);
}

TEST_F(WebRequestTest, MinusOneKeepsTheKeptObjectsTimeouts) {
  server.Route("/silent", [](const RecordedRequest&) { return Response::Stall(); });
  HttpObject kept;
  EXPECT_EQ(WebRequest(server.Url("/"), {.timeoutSeconds = 1, .httpObject = &kept}).status, 200);
  const auto start = std::chrono::steady_clock::now();
  const WebResponse response =
      WebRequest(server.Url("/silent"), {.timeoutSeconds = -1, .httpObject = &kept});
  EXPECT_EQ(response.status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(10000));
}

TEST_F(WebRequestTest, HeadReturnsNoBody) {
  const WebResponse response = WebRequest(server.Url("/"), {.method = Method::kHead});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  EXPECT_NE(response.responseHeaders.find("Content-Length: 5"), std::string::npos);
}

class HttpsTest : public testing::Test {
 protected:
  HttpsTest() : server(testing_fixtures::HttpsWhereAvailable()) {
    server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("secret page"); });
  }
  void SetUp() override { CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS(); }
  LoopbackServer server;
};

TEST_F(HttpsTest, TrustedThroughTheExtraAuthority) {
  const WebResponse response =
      WebRequest(server.Url("/"), {.transport = {.extraCaFile = server.CaFile()}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "secret page");
  const WebResponse byName = WebRequest("https://localhost:" + std::to_string(server.Port()) + "/",
                                        {.transport = {.extraCaFile = server.CaFile()}});
  EXPECT_EQ(byName.status, 200);
}

TEST_F(HttpsTest, UntrustedCertificateGivesNoResponse) {
  const WebResponse systemOnly = WebRequest(server.Url("/"));
  EXPECT_EQ(systemOnly.status, 0);
  EXPECT_EQ(systemOnly.body, "");

  LoopbackServer stranger(Scheme::kHttps);
  const WebResponse otherAuthority =
      WebRequest(server.Url("/"), {.transport = {.extraCaFile = stranger.CaFile()}});
  EXPECT_EQ(otherAuthority.status, 0);
  EXPECT_EQ(otherAuthority.body, "");
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpsTest, KeptObjectReusesItsTlsConnection) {
  HttpObject kept;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(WebRequest(server.Url("/"),
                         {.httpObject = &kept, .transport = {.extraCaFile = server.CaFile()}})
                  .status,
              200);
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
}

}  // namespace
}  // namespace corvanel::web
