#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/RunList.h"
#include "demo/DemoSite.h"
#include "demo/StandInInterface.h"
#include "submit/SubmitUrl.h"
#include "web/WebRequest.h"

namespace corvanel::demo {
namespace {

TEST(DemoSiteTest, DefaultCrawlFindsEveryPageOnce) {
  auto started = DemoSite::Start();
  ASSERT_TRUE(started) << started.Error().message;
  const DemoSite& site = *started.Value();

  app::RunListener quiet;
  const app::RunList list =
      app::BuildRunList(app::RunPlan{}, app::FixedRunInput(site.Address(), "", "5"), quiet);
  const text::TextList& found = list.urls;
  const text::TextList pages = site.PageAddresses();

  EXPECT_GE(pages.size(), 24u) << "a few dozen pages";
  EXPECT_EQ(pages.front(), site.Address());
  EXPECT_EQ(std::set<text::Text>(found.begin(), found.end()),
            std::set<text::Text>(pages.begin(), pages.end()));
  EXPECT_EQ(found.size(), pages.size());
}

TEST(DemoSiteTest, PagesAreUtf8WithChineseText) {
  auto started = DemoSite::Start();
  ASSERT_TRUE(started);
  for (const text::Text& address : started.Value()->PageAddresses()) {
    const web::WebResponse page = web::WebRequest(address);
    EXPECT_EQ(page.status, 200) << address;
    EXPECT_NE(page.body.find("<meta charset=\"utf-8\">"), std::string::npos) << address;
    EXPECT_NE(page.body.find("云栈仓储科技"), std::string::npos) << address;
  }
  EXPECT_EQ(web::WebRequest(started.Value()->Address() + "missing.html").status, 404);
}

// The stand-in answers through the real submission client.
class StandInInterfaceTest : public testing::Test {
 protected:
  StandInInterface& Start(int quota) {
    m_standIn = std::move(StandInInterface::Start({.token = "tok", .dailyQuota = quota}).Value());
    return *m_standIn;
  }
  submit::SubmitAnswer Submit(std::string_view site, std::string_view token, std::string_view url) {
    return submit::SubmitUrlWithDetails(site, token, url, {.endpoint = m_standIn->Endpoint()});
  }
  std::unique_ptr<StandInInterface> m_standIn;
};

TEST_F(StandInInterfaceTest, RemainFallsUntilTheQuotaIsSpent) {
  StandInInterface& standIn = Start(2);
  const std::string site = "https://www.example.com/";

  submit::SubmitAnswer first = Submit(site, "tok", "https://www.example.com/a.html");
  EXPECT_EQ(first.result.success, "1");
  EXPECT_EQ(first.result.remain, "1");
  submit::SubmitAnswer second = Submit(site, "tok", "https://www.example.com/b.html");
  EXPECT_EQ(second.result.remain, "0");
  submit::SubmitAnswer third = Submit(site, "tok", "https://www.example.com/c.html");
  EXPECT_EQ(third.status, 400);
  EXPECT_EQ(third.error, "400");
  EXPECT_EQ(third.message, "over quota");
  EXPECT_EQ(third.result.success, "");

  EXPECT_EQ(standIn.Remaining(), 0);
  EXPECT_EQ(standIn.AcceptedUrls(), (std::vector<std::string>{"https://www.example.com/a.html",
                                                              "https://www.example.com/b.html"}));
}

struct StandInCase {
  const char* name;
  const char* site;
  const char* token;
  const char* body;
  int status;
  const char* success;
  const char* remain;
  const char* notSameSite;
  const char* notValid;
  const char* message;
};
void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }

class StandInAnswerTest : public StandInInterfaceTest,
                          public testing::WithParamInterface<StandInCase> {};

TEST_P(StandInAnswerTest, AnswersAsTheRealInterface) {
  const StandInCase& c = GetParam();
  StandInInterface& standIn = Start(10);
  const submit::SubmitAnswer answer = Submit(c.site, c.token, c.body);
  EXPECT_EQ(answer.status, c.status);
  EXPECT_EQ(answer.result.success, c.success);
  EXPECT_EQ(answer.result.remain, c.remain);
  EXPECT_EQ(answer.result.not_same_site, c.notSameSite);
  EXPECT_EQ(answer.result.not_valid, c.notValid);
  EXPECT_EQ(answer.message, c.message);
  EXPECT_EQ(standIn.Remaining(), c.remain[0] == '\0' ? 10 : std::stoi(c.remain));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, StandInAnswerTest,
    testing::Values(
        StandInCase{"Accepted", "http://s.cn/", "tok", "http://s.cn/a", 200, "1", "9", "", "", ""},
        StandInCase{"SiteWithoutScheme", "s.cn", "tok", "https://S.CN/a", 200, "1", "9", "", "",
                    ""},
        StandInCase{"ForeignAddress", "http://s.cn/", "tok", "http://other.cn/a", 200, "0", "10",
                    "http://other.cn/a", "", ""},
        StandInCase{"NotAnAddress", "http://s.cn/", "tok", "s.cn/a", 200, "0", "10", "", "s.cn/a",
                    ""},
        StandInCase{"SeveralLines", "http://s.cn/", "tok", "http://s.cn/a\r\nhttp://x.cn/b\n", 200,
                    "1", "9", "http://x.cn/b", "", ""},
        StandInCase{"WrongToken", "http://s.cn/", "bad", "http://s.cn/a", 401, "", "", "", "",
                    "token is not valid"},
        StandInCase{"NoSite", "", "tok", "http://s.cn/a", 400, "", "", "", "", "site error"},
        StandInCase{"EmptyBody", "http://s.cn/", "tok", "", 400, "", "", "", "", "empty content"}),
    [](const testing::TestParamInfo<StandInCase>& info) { return info.param.name; });

TEST_F(StandInInterfaceTest, ScriptAnswersInOrderAndRepeatsItsLastAnswer) {
  std::vector<int> numbers;
  m_standIn = std::move(
      StandInInterface::Start(
          {.script = {loopback::Response::WithStatus(503, "busy"),
                      loopback::Response::Ok("{\"remain\":7,\"success\":1}", "application/json")},
           .onRequest = [&numbers](int number) { numbers.push_back(number); }})
          .Value());

  EXPECT_EQ(Submit("http://s/", "any", "http://s/1").status, 503);
  for (int i = 0; i < 2; ++i) {
    const submit::SubmitAnswer answer = Submit("http://s/", "any", "http://s/2");
    EXPECT_EQ(answer.result.success, "1");
    EXPECT_EQ(answer.result.remain, "7");
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  const std::vector<loopback::RecordedRequest> requests = m_standIn->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].body, "http://s/2") << "what arrived is recorded";
  EXPECT_TRUE(m_standIn->AcceptedUrls().empty()) << "a script does not count as the real thing";
}

}  // namespace
}  // namespace corvanel::demo
