#include "submit/SubmitBatch.h"

#include <gtest/gtest.h>

#include "loopback/LoopbackServer.h"

namespace corvanel::submit {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using V = UrlVerdict;

TEST(SubmitBatchTest, SendsTheUrlsOnePerLineAndReadsTheListsElementByElement) {
  LoopbackServer server;
  server.Route("/urls", [](const RecordedRequest&) {
    return Response::Ok(
        R"({"remain":7,"success":1,"not_same_site":["http://o.cn/x,y"],"not_valid":["z"]})",
        "application/json");
  });
  const std::vector<std::string_view> urls = {"http://s.cn/a", "http://o.cn/x,y", "z"};
  const SubmitAnswer answer =
      SubmitBatchWithDetails("http://s.cn/", "tok", urls, {.endpoint = server.Url("/urls")});

  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].body, "http://s.cn/a\nhttp://o.cn/x,y\nz");
  // The comma inside the address does not split it.
  EXPECT_EQ(answer.notSameSiteUrls, text::TextList{"http://o.cn/x,y"});
  EXPECT_EQ(answer.notValidUrls, text::TextList{"z"});
  const BatchVerdict verdict = JudgeBatch(urls, answer);
  ASSERT_TRUE(verdict.settled);
  EXPECT_EQ(verdict.perUrl, (std::vector<V>{V::kAccepted, V::kNotSameSite, V::kNotValid}));
}

struct JudgeCase {
  const char* name;
  std::string success;
  text::TextList notSameSite, notValid;
  bool settled;
  std::vector<V> perUrl;
};
void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

class JudgeBatchTest : public testing::TestWithParam<JudgeCase> {};

// The batch is always a, b, c, d.
TEST_P(JudgeBatchTest, SettlesOnlyWhatTheAnswerAccountsFor) {
  const JudgeCase& c = GetParam();
  SubmitAnswer answer;
  answer.status = 200;
  answer.result.success = c.success;
  answer.notSameSiteUrls = c.notSameSite;
  answer.notValidUrls = c.notValid;
  const BatchVerdict verdict = JudgeBatch({"a", "b", "c", "d"}, answer);
  EXPECT_EQ(verdict.settled, c.settled);
  EXPECT_EQ(verdict.perUrl, c.perUrl);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, JudgeBatchTest,
    testing::Values(JudgeCase{"AllAccepted",
                              "4",
                              {},
                              {},
                              true,
                              {V::kAccepted, V::kAccepted, V::kAccepted, V::kAccepted}},
                    JudgeCase{"ListsNameTheRest",
                              "2",
                              {"b"},
                              {"d"},
                              true,
                              {V::kAccepted, V::kNotSameSite, V::kAccepted, V::kNotValid}},
                    JudgeCase{"ARepeatedNameCountsOnce",
                              "3",
                              {"b", "b"},
                              {},
                              true,
                              {V::kAccepted, V::kNotSameSite, V::kAccepted, V::kAccepted}},
                    JudgeCase{"FewerAcceptedThanUnlisted", "2", {"b"}, {}, false, {}},
                    JudgeCase{"MoreAcceptedThanSent", "5", {}, {}, false, {}},
                    JudgeCase{"AListedUrlThatWasNotSent", "3", {"x"}, {}, false, {}},
                    JudgeCase{"NoSuccessMember", "", {}, {}, false, {}},
                    JudgeCase{"SuccessNotAWholeNumber", "3.5", {"a"}, {}, false, {}},
                    JudgeCase{"NegativeSuccess", "-1", {}, {}, false, {}}),
    [](const testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::submit
