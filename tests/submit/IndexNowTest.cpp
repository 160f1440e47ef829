#include "submit/IndexNow.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "loopback/LoopbackServer.h"

namespace corvanel::submit {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

TEST(IndexNowTest, BodyHasTheProtocolsMembersInItsOrder) {
  // "\xD6\xD0" is 中 in code page 936; it leaves as UTF-8, quotes escaped.
  EXPECT_EQ(IndexNowBody("www.example.com", "k3y-0123", "https://www.example.com/k3y-0123.txt",
                         {"https://www.example.com/a", "https://www.example.com/\xD6\xD0\"q"}),
            R"({"host":"www.example.com","key":"k3y-0123",)"
            R"("keyLocation":"https://www.example.com/k3y-0123.txt",)"
            R"("urlList":["https://www.example.com/a","https://www.example.com/中\"q"]})");
}

TEST(IndexNowTest, PostsJsonAndReportsTheStatus) {
  LoopbackServer server;
  server.Route("/indexnow", [](const RecordedRequest&) { return Response::WithStatus(202); });
  const std::string body =
      IndexNowBody("s.cn", "k3y-0123", "http://s.cn/k3y-0123.txt", {"http://s.cn/a"});
  const IndexNowAnswer answer = SubmitIndexNow(body, {.endpoint = server.Url("/indexnow")});
  EXPECT_EQ(answer.status, 202);
  ASSERT_EQ(server.RequestCount(), 1u);
  const RecordedRequest request = server.Requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, body);
  EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
}

// The key is in the body: a 307 or 308 to another server would post it there
// again. Such a redirect is not followed; one within the endpoint is.
TEST(IndexNowTest, TheKeyNeverGoesToAnotherOrigin) {
  LoopbackServer elsewhere;
  elsewhere.Route("/indexnow", [](const RecordedRequest&) { return Response::WithStatus(200); });
  LoopbackServer server;
  server.Route("/indexnow", [&](const RecordedRequest&) {
    return Response::Redirect(307, elsewhere.Url("/indexnow"));
  });
  server.Route("/moved", [](const RecordedRequest&) { return Response::Redirect(308, "/here"); });
  server.Route("/here", [](const RecordedRequest&) { return Response::WithStatus(202); });
  const std::string body =
      IndexNowBody("s.cn", "k3y-0123", "http://s.cn/k3y-0123.txt", {"http://s.cn/a"});

  const IndexNowAnswer away = SubmitIndexNow(body, {.endpoint = server.Url("/indexnow")});
  EXPECT_EQ(away.status, 0);
  EXPECT_EQ(away.failure, web::RequestFailure::kOtherOrigin);
  EXPECT_EQ(elsewhere.RequestCount(), 0u);

  const IndexNowAnswer moved = SubmitIndexNow(body, {.endpoint = server.Url("/moved")});
  EXPECT_EQ(moved.status, 202);
  ASSERT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(server.Requests()[2].body, body);
}

TEST(IndexNowTest, EachStatusHasItsVerdict) {
  const std::vector<std::pair<int, IndexNowVerdict>> cases = {
      {200, IndexNowVerdict::kAccepted},    {202, IndexNowVerdict::kAccepted},
      {400, IndexNowVerdict::kBadRequest},  {403, IndexNowVerdict::kKeyNotValid},
      {422, IndexNowVerdict::kNotThisHost}, {429, IndexNowVerdict::kTooManyRequests},
      {0, IndexNowVerdict::kNoAnswer},      {503, IndexNowVerdict::kNoAnswer},
      {404, IndexNowVerdict::kOther},       {301, IndexNowVerdict::kOther}};
  for (const auto& [status, verdict] : cases) EXPECT_EQ(VerdictOf(status), verdict) << status;
}

TEST(IndexNowTest, KeysAreEightTo128LettersDigitsOrDashes) {
  for (const std::string& key :
       std::vector<std::string>{"abcd1234", "A-b-C-d-9", std::string(128, 'x')}) {
    EXPECT_TRUE(IsValidIndexNowKey(key)) << key;
  }
  for (const std::string& key : std::vector<std::string>{
           "abc1234", std::string(129, 'x'), "abcd_1234", "abcd 1234", "abcd1234\xD6\xD0"}) {
    EXPECT_FALSE(IsValidIndexNowKey(key)) << key;
  }
}

TEST(IndexNowTest, NewKeysAreValidAndDiffer) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    const std::string key = NewIndexNowKey();
    EXPECT_TRUE(IsValidIndexNowKey(key)) << key;
    EXPECT_EQ(key.size(), 32u);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u);
}

TEST(IndexNowTest, HostAndKeyLocationComeFromTheSiteAddress) {
  const std::vector<std::array<std::string, 3>> cases = {
      // site, host, key location for the key "k3y-0123"
      {"https://www.Example.com/blog/", "www.example.com", "https://www.example.com/k3y-0123.txt"},
      {"http://user@127.0.0.1:8080", "127.0.0.1", "http://127.0.0.1:8080/k3y-0123.txt"},
      {"HTTPS://[::1]:99/?q", "[::1]", "https://[::1]:99/k3y-0123.txt"},
      {"www.example.com", "", ""}};
  for (const auto& [site, host, location] : cases) {
    EXPECT_EQ(HostOf(site), host) << site;
    EXPECT_EQ(DefaultKeyLocation(site, "k3y-0123"), location) << site;
  }
}

}  // namespace
}  // namespace corvanel::submit
