/*
 * Checks the requests to Bing's webmaster interface and the reading of its answers. Submitting and
 * quota reading run against a loopback server that records what arrives, so method, query and body
 * can be compared. The parsing of error objects and quota messages is tested directly on text,
 * without a server.
 */
#include "submit/Bing.h"

#include <gtest/gtest.h>

#include "loopback/LoopbackServer.h"

namespace corvanel::submit {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

TEST(BingTest, BodyIsTheSiteAndTheListInUtf8) {
  // "\xD6\xD0" is 中 in code page 936; it leaves as UTF-8, quotes escaped.
  EXPECT_EQ(BingBody("https://www.example.com/",
                     {"https://www.example.com/a", "https://www.example.com/\xD6\xD0\"q"}),
            R"({"siteUrl":"https://www.example.com/",)"
            R"("urlList":["https://www.example.com/a","https://www.example.com/中\"q"]})");
}

TEST(BingTest, SubmitsToTheMethodWithTheKeyInTheQuery) {
  LoopbackServer server;
  server.Route("/api/SubmitUrlbatch", [](const RecordedRequest&) {
    return Response::Ok("{\"d\":null}", "application/json; charset=utf-8");
  });
  // The endpoint ends in a slash and the method name is added to it. The key holds an ampersand on
  // purpose: unescaped, it would end the parameter and the server would read only "k".
  const BingAnswer answer = SubmitToBing("http://s.cn/", {"http://s.cn/a"},
                                         {.endpoint = server.Url("/api/"), .key = "k&y"});
  EXPECT_EQ(answer.status, 200);
  // The member d is present though null, and that is enough to count as a result.
  EXPECT_TRUE(answer.hasResult);
  EXPECT_FALSE(answer.errorCode.has_value());
  ASSERT_EQ(server.RequestCount(), 1u);
  const RecordedRequest request = server.Requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.QueryValue("apikey"), "k&y");
  EXPECT_EQ(request.body, R"({"siteUrl":"http://s.cn/","urlList":["http://s.cn/a"]})");
  EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
}

// The key is in the address: a redirect to another server is not followed.
TEST(BingTest, ARedirectToAnotherOriginIsNotFollowed) {
  LoopbackServer elsewhere;
  LoopbackServer server;
  server.Route("/api/SubmitUrlbatch", [&](const RecordedRequest&) {
    // A 307 keeps the method and body, so following it would send the whole list on. The other
    // server has its own port and is therefore another origin.
    return Response::Redirect(307, elsewhere.Url("/api/SubmitUrlbatch"));
  });
  const BingAnswer answer = SubmitToBing("http://s.cn/", {"http://s.cn/a"},
                                         {.endpoint = server.Url("/api/"), .key = "k3y"});
  // No status is reported for the redirect; the failure tells why there is no answer.
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.failure, web::RequestFailure::kOtherOrigin);
  EXPECT_EQ(elsewhere.RequestCount(), 0u);
}

TEST(BingTest, ReadsTheQuotaWithAGet) {
  LoopbackServer server;
  server.Route("/api/GetUrlSubmissionQuota", [](const RecordedRequest&) {
    return Response::Ok(
        R"({"d":{"__type":"UrlSubmissionQuota:#Microsoft.Bing.Webmaster.Api","DailyQuota":5,"MonthlyQuota":24}})",
        "application/json");
  });
  const BingAnswer answer =
      ReadBingQuota("http://s.cn/", {.endpoint = server.Url("/api/"), .key = "key"});
  // Both numbers sit inside d, beside a type member that the reader passes over.
  EXPECT_EQ(answer.dailyQuota, 5);
  EXPECT_EQ(answer.monthlyQuota, 24);
  const RecordedRequest request = server.Requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.QueryValue("siteUrl"), "http://s.cn/");
  EXPECT_EQ(request.QueryValue("apikey"), "key");
}

TEST(BingTest, AnErrorObjectGivesItsCodeAndMessageWithoutTheKey) {
  const BingAnswer answer =
      ReadBingAnswer(R"({"ErrorCode":3,"Message":"ERROR!!! InvalidApiKey s3cr3t"})", 400, "s3cr3t");
  EXPECT_EQ(answer.errorCode, 3);
  // The key is passed in so that it can be masked when the service repeats it in its message.
  EXPECT_EQ(answer.message, "ERROR!!! InvalidApiKey ***");
  EXPECT_FALSE(answer.hasResult);
  // No JSON at all reads as no members.
  const BingAnswer page = ReadBingAnswer("<html>busy</html>", 503, "s3cr3t");
  EXPECT_FALSE(page.errorCode.has_value());
  EXPECT_FALSE(page.hasResult);
  // The HTTP status is kept even when the body tells nothing.
  EXPECT_EQ(page.status, 503);
}

TEST(BingTest, AnOverQuotaMessageNamesWhatIsLeft) {
  EXPECT_TRUE(SaysQuota("ERROR!!! Quota remaining for today: 10, Submitted: 20"));
  EXPECT_EQ(QuotaInMessage("ERROR!!! Quota remaining for today: 10, Submitted: 20"), 10);
  // Neither the capital nor the space before the number is required. Zero is a real answer, none
  // left, and differs from the missing value below.
  EXPECT_EQ(QuotaInMessage("ERROR!!! quota remaining for today:0"), 0);
  EXPECT_FALSE(QuotaInMessage("ERROR!!! Quota exceeded").has_value());
  EXPECT_FALSE(SaysQuota("ERROR!!! InvalidUrl"));
}

}  // namespace
}  // namespace corvanel::submit
