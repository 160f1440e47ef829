#include "submit/SubmitUrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "text/Codepage.h"

#include "loopback/LoopbackServer.h"

namespace corvanel::submit {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

class SubmitUrlTest : public testing::Test {
 protected:
  SubmitSettings Settings() const { return {.endpoint = m_server.Url("/urls")}; }

  void Answer(Response response) {
    m_server.Route("/urls", [response](const RecordedRequest&) { return response; });
  }

  LoopbackServer m_server;
};

TEST_F(SubmitUrlTest, PostsTheUrlAsTheWholeBody) {
  Answer(Response::Ok("{\"remain\":99,\"success\":1}", "application/json"));
  SubmitUrl("https://www.example.com", "tok en&x", "https://www.example.com/a.html", Settings());

  ASSERT_EQ(m_server.RequestCount(), 1u);
  const RecordedRequest request = m_server.Requests()[0];
  EXPECT_EQ(request.method, "POST");
  // The site goes out as typed; the token's space and "&" are encoded.
  EXPECT_EQ(request.target, "/urls?site=https://www.example.com&token=tok%20en%26x");
  EXPECT_EQ(request.body, "https://www.example.com/a.html");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
}

struct AnswerCase {
  const char* name;
  Response response;
  SubmitResult expected;
  int status;
  std::string_view error, message;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SubmitAnswerTest : public SubmitUrlTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(SubmitAnswerTest, ReadsTheAnswer) {
  const AnswerCase& c = GetParam();
  Answer(c.response);
  const SubmitAnswer answer = SubmitUrlWithDetails("s", "t", "https://s/a", Settings());
  EXPECT_EQ(answer.result.success, c.expected.success);
  EXPECT_EQ(answer.result.remain, c.expected.remain);
  EXPECT_EQ(answer.result.not_same_site, c.expected.not_same_site);
  EXPECT_EQ(answer.result.not_valid, c.expected.not_valid);
  EXPECT_EQ(answer.status, c.status);
  EXPECT_EQ(answer.error, c.error);
  EXPECT_EQ(answer.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubmitAnswerTest,
    testing::Values(
        AnswerCase{"Accepted",
                   Response::Ok("{\"remain\":12,\"success\":1}"),
                   {"1", "12", "", ""},
                   200,
                   "",
                   ""},
        AnswerCase{"NotSameSite",
                   Response::Ok("{\"remain\":12,\"success\":0,\"not_same_site\":[\"https://o/x\","
                                "\"https://o/y\"],\"not_valid\":[]}"),
                   {"0", "12", "https://o/x,https://o/y", ""},
                   200,
                   "",
                   ""},
        AnswerCase{"ErrorForm",
                   Response::WithStatus(401, "{\"error\":401,\"message\":\"token is not valid\"}"),
                   {"", "", "", ""},
                   401,
                   "401",
                   "token is not valid"},
        AnswerCase{"HtmlPage",
                   Response::WithStatus(502, "<html><body>Bad gateway</body></html>"),
                   {"", "", "", ""},
                   502,
                   "",
                   ""},
        AnswerCase{"EmptyBody", Response::Ok(""), {"", "", "", ""}, 200, "", ""},
        AnswerCase{"Nothing", Response::Close(), {"", "", "", ""}, 0, "", ""}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(SubmitUrlTest, UnreachableInterfaceGivesEmptyFields) {
  m_server.Stop();
  const SubmitResult result = SubmitUrl("s", "t", "https://s/a", Settings());
  EXPECT_EQ(result.success, "");
  EXPECT_EQ(result.remain, "");
}

TEST_F(SubmitUrlTest, LocalTextUrlTravelsAsUtf8) {
  Answer(Response::Ok("{\"success\":1}"));
  SubmitUrl("s", "t", "https://s/\xD6\xD0.html", Settings());  // 中
  ASSERT_EQ(m_server.RequestCount(), 1u);
  EXPECT_EQ(m_server.Requests()[0].body, "https://s/\xE4\xB8\xAD.html");
}

// Site and token reach the interface intact, whatever they hold.
struct QueryCase {
  const char* name;
  std::string site;
  std::string token;
  std::string wireQuery;  // as it goes out
};

class SubmitQueryTest : public SubmitUrlTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(SubmitQueryTest, SiteAndTokenArriveIntact) {
  const QueryCase& c = GetParam();
  Answer(Response::Ok("{\"success\":1}"));
  SubmitUrl(c.site, c.token, "https://www.example.com/a", Settings());
  ASSERT_EQ(m_server.RequestCount(), 1u);
  const RecordedRequest request = m_server.Requests()[0];
  EXPECT_EQ(request.Query(), c.wireQuery);
  EXPECT_EQ(request.QueryValue("token"), text::AnsiToUtf8(c.token));
  EXPECT_EQ(request.QueryValue("site"), text::AnsiToUtf8(c.site));
  EXPECT_EQ(request.Header("X-Injected"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubmitQueryTest,
    testing::Values(QueryCase{"PlainSiteByteForByte", "https://www.example.com", "abc123",
                              "site=https://www.example.com&token=abc123"},
                    QueryCase{"HashInToken", "www.example.com", "ab#cd",
                              "site=www.example.com&token=ab%23cd"},
                    QueryCase{"AmpersandPlusPercentSpace", "www.example.com", "a&b+c%d e",
                              "site=www.example.com&token=a%26b%2Bc%25d%20e"},
                    QueryCase{"LineBreakInToken", "www.example.com", "a\r\nX-Injected: 1",
                              "site=www.example.com&token=a%0D%0AX-Injected:%201"},
                    QueryCase{"SiteWithQuery", "https://www.example.com/?a=1&b=2", "t",
                              "site=https://www.example.com/?a%3D1%26b%3D2&token=t"},
                    QueryCase{"LocalTextSite", "https://\xD6\xD0.cn", "t",
                              "site=https://%E4%B8%AD.cn&token=t"}),
    [](const testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

// The answer counts only from the interface's own origin: a redirect there
// is followed, one to another server is not, and nothing reaches it.
TEST_F(SubmitUrlTest, RedirectElsewhereIsNotFollowed) {
  LoopbackServer elsewhere;
  elsewhere.Route("/urls", [](const RecordedRequest&) { return Response::Ok("{\"success\":1}"); });
  Answer(Response::Redirect(307, elsewhere.Url("/urls")));
  const SubmitAnswer answer =
      SubmitUrlWithDetails("www.example.com", "s3cret", "https://www.example.com/a", Settings());
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.failure, web::RequestFailure::kOtherOrigin);
  EXPECT_FALSE(AcceptedOne(answer));
  EXPECT_TRUE(EndedByOwnRule(answer.status, answer.failure)) << "neither retried nor silence";
  EXPECT_EQ(elsewhere.RequestCount(), 0u);

  m_server.Route("/moved", [](const RecordedRequest&) {
    return Response::Ok("{\"remain\":3,\"success\":1}", "application/json");
  });
  Answer(Response::Redirect(307, m_server.Url("/moved")));
  const SubmitAnswer moved =
      SubmitUrlWithDetails("www.example.com", "s3cret", "https://www.example.com/a", Settings());
  EXPECT_TRUE(AcceptedOne(moved)) << "the interface's own origin";
}

// "success" 1 counts only in an answer of status 200.
TEST_F(SubmitUrlTest, SuccessCountsOnlyWithStatus200) {
  for (const int status : {200, 201, 404, 500}) {
    Answer(Response::WithStatus(status, "{\"remain\":3,\"success\":1}"));
    const SubmitAnswer answer =
        SubmitUrlWithDetails("www.example.com", "t", "https://www.example.com/a", Settings());
    EXPECT_EQ(answer.result.success, "1") << "read as it came";
    EXPECT_EQ(AcceptedOne(answer), status == 200) << status;
  }
}

// What the interface echoes of the token is shown as "***", wherever it
// stands as a word of its own; the same letters inside another word stay.
TEST_F(SubmitUrlTest, TheTokenIsMaskedInEveryTextOfTheAnswer) {
  Answer(Response::Ok(
      "{\"error\":401,\"message\":\"token s3cr3t-Tok is not valid (site=x&token=s3cr3t-Tok)\","
      "\"not_valid\":[\"https://s/?t=s3cr3t-Tok\"],\"not_same_site\":[\"https://s/s3cr3t-Tokx\"]}",
      "application/json"));
  const SubmitAnswer answer = SubmitUrlWithDetails("www.example.com", "s3cr3t-Tok",
                                                   "https://www.example.com/a", Settings());
  EXPECT_EQ(answer.message, "token *** is not valid (site=x&token=***)");
  EXPECT_EQ(answer.result.not_valid, "https://s/?t=***");
  ASSERT_EQ(answer.notValidUrls.size(), 1u);
  EXPECT_EQ(answer.notValidUrls[0], "https://s/?t=***");
  EXPECT_EQ(answer.result.not_same_site, "https://s/s3cr3t-Tokx") << "another word";

  EXPECT_EQ(MaskSecret("a%23b and a#b", "a#b"), "*** and ***") << "as the address carries it";
  EXPECT_EQ(MaskSecret("nothing", ""), "nothing");
}

// A misbehaving interface costs a bounded time and memory, and the answer
// names why nothing came.
struct BadInterfaceCase {
  const char* name;
  Response response;
  int timeLimitSeconds;
  web::RequestFailure expected;
};

Response Oversized() {
  Response response;
  response.generatedBodyBytes = std::uint64_t{64} << 20;
  response.generatedPattern = "{\"success\":1}";
  return response;
}

Response Trickling() {
  Response response = Oversized();
  response.generatedBodyBytes = 100000;  // within the size limit
  response.trickleBytes = 10;
  response.tricklePause = std::chrono::milliseconds(100);
  return response;
}

class BadInterfaceTest : public SubmitUrlTest,
                         public testing::WithParamInterface<BadInterfaceCase> {};

TEST_P(BadInterfaceTest, EndsWithTheReasonNamed) {
  const BadInterfaceCase& c = GetParam();
  Answer(c.response);
  SubmitSettings settings = Settings();
  settings.timeLimitSeconds = c.timeLimitSeconds;
  const auto start = std::chrono::steady_clock::now();
  const SubmitAnswer answer = SubmitUrlWithDetails("s", "t", "https://s/a", settings);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.result.success, "");
  EXPECT_EQ(answer.failure, c.expected) << web::DescribeFailure(answer.failure);
  EXPECT_LT(
      std::chrono::steady_clock::now() - start,
      std::chrono::seconds(std::max(c.timeLimitSeconds, 1)) + std::chrono::milliseconds(1500));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInterfaceTest,
    testing::Values(BadInterfaceCase{"OversizedAnswer", Oversized(), kDefaultSubmitTimeLimitSeconds,
                                     web::RequestFailure::kTooLarge},
                    BadInterfaceCase{"TricklingAnswer", Trickling(), 1,
                                     web::RequestFailure::kTimeLimit}),
    [](const testing::TestParamInfo<BadInterfaceCase>& info) { return info.param.name; });

TEST(ReadSubmitAnswerTest, ReadsBytesAsReceived) {
  const SubmitAnswer answer = ReadSubmitAnswer("{\"remain\":7,\"success\":1}", 200);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.result.remain, "7");
  EXPECT_EQ(ReadSubmitAnswer("\xFF\xFE{", 200).result.success, "");
}

}  // namespace
}  // namespace corvanel::submit
