#include <gtest/gtest.h>

#include "PushRunFixture.h"
#include "app/IndexNowTarget.h"
#include "app/PushEngine.h"
#include "demo/StandInIndexNow.h"

// IndexNow as a run's second target: its body, each answer, its own ledger.
namespace corvanel::app::testing_run {
namespace {

using demo::StandInIndexNow;

constexpr std::string_view kKey = "k3y-0123456789";

class IndexNowRunTest : public PushEngineTest {
 protected:
  StandInIndexNow& IndexNow(std::vector<Response> script = {}) {
    m_indexNow = std::move(
        StandInIndexNow::Start({.key = std::string(kKey), .script = std::move(script)}).Value());
    return *m_indexNow;
  }
  // A run over `urls` to IndexNow, and to the interface too when one was started.
  RunSummary PushBoth(text::TextList urls) {
    RunPlan plan{.source = ListSource{std::move(urls)}, .targets = {}};
    if (m_standIn) plan.targets.push_back(InterfaceChannel::Make(2));
    plan.targets.push_back(
        std::make_shared<IndexNowTarget>(std::string(kKey), "", m_indexNow->Endpoint()));
    m_plan = std::move(plan);
    m_engine = std::make_unique<PushEngine>(
        m_log, m_clock, ChineseDesignators(),
        EngineSettings{.submitEndpoint = m_standIn ? m_standIn->Endpoint() : ""});
    m_engine->LoadPushLog(m_front);
    return Push();
  }

  PushLog m_ledger{m_temp.Path(), m_clock, {.nameSuffix = kIndexNowLogSuffix}};
  std::unique_ptr<StandInIndexNow> m_indexNow;
};

TEST_F(IndexNowRunTest, BothTargetsFromOneListEachSkippingWhatItTookToday) {
  StandIn();
  IndexNow();
  const std::string a = Page("a"), b = Page("b"), c = Page("c");
  const RunSummary first = PushBoth({a, b, c});

  EXPECT_EQ(InterfaceOf(first).accepted, 3);
  ASSERT_NE(first.Target("indexnow"), nullptr);
  EXPECT_EQ(IndexNowOf(first).accepted, 3);
  EXPECT_EQ(IndexNowOf(first).requests, 1);
  ASSERT_EQ(m_indexNow->RequestCount(), 1u);
  EXPECT_EQ(m_indexNow->Requests()[0].body,
            R"({"host":"127.0.0.1","key":"k3y-0123456789","keyLocation":")" + Site() +
                R"(k3y-0123456789.txt","urlList":[")" + a + R"(",")" + b + R"(",")" + c + "\"]}");
  // Each target has its own file for the day.
  EXPECT_EQ(m_ledger.FileName().filename().string(), "2024-03-01IndexNow推送成功日志.txt");
  EXPECT_EQ(ReadFileBytes(m_ledger.FileName()), "\r\n>" + a + "<\r\n>" + b + "<\r\n>" + c + "<");
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), ReadFileBytes(m_ledger.FileName()));

  // The interface already took a; IndexNow took none of d.
  const std::string d = Page("d");
  m_front.ClearEvents();
  const RunSummary second = PushBoth({a, d});
  EXPECT_EQ(InterfaceOf(second).alreadyDone, 1);
  EXPECT_EQ(InterfaceOf(second).accepted, 1);
  EXPECT_EQ(IndexNowOf(second).alreadyDone, 1);
  EXPECT_EQ(IndexNowOf(second).accepted, 1);
  ASSERT_EQ(m_indexNow->RequestCount(), 2u);
  EXPECT_TRUE(m_indexNow->Requests()[1].body.ends_with(R"("urlList":[")" + d + "\"]}"));
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(
      std::vector<std::string>(messages.end() - 3, messages.end()),
      (std::vector<std::string>{"IndexNow：" + a + kDoneToday, "IndexNow：第1批开始推送(共1条)",
                                "IndexNow：" + d + kAccepted}));
}

struct AnswerCase {
  const char* name;
  int status;
  UrlOutcome::Kind kind;
  std::string reason;
  std::string message;  // the activity entry that says why; empty: none
  StopReason stopped;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class IndexNowAnswerTest : public IndexNowRunTest,
                           public testing::WithParamInterface<AnswerCase> {};

TEST_P(IndexNowAnswerTest, EachAnswerHasItsOutcomeAndItsMessage) {
  const AnswerCase& c = GetParam();
  IndexNow({Response::WithStatus(c.status)});
  const std::string a = Page("a");
  const RunSummary summary = PushBoth({a});

  ASSERT_NE(summary.Target("indexnow"), nullptr);
  EXPECT_EQ(IndexNowOf(summary).stopped, c.stopped);
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, c.kind);
  EXPECT_EQ(outcomes[0].target, "indexnow");
  EXPECT_EQ(outcomes[0].reason, c.reason);
  EXPECT_EQ(outcomes[0].status, c.status);
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  const std::string location = Site() + "<密钥>.txt";
  std::vector<std::string> expected = {"IndexNow：第1批开始推送(共1条)"};
  if (c.kind == UrlOutcome::Kind::kAccepted) {
    expected.push_back("IndexNow：" + a + kAccepted);
  } else {
    if (!c.message.empty() && c.status != 429)
      expected.push_back(c.message + (c.status == 403 ? location : ""));
    expected.push_back("IndexNow：" + a + kFailed);
    if (c.status == 429) expected.push_back(c.message);
  }
  EXPECT_EQ(messages, expected);
  // The key is never shown.
  for (const std::string& message : messages) EXPECT_EQ(message.find(kKey), std::string::npos);
  EXPECT_EQ(ReadFileBytes(m_ledger.FileName()),
            c.kind == UrlOutcome::Kind::kAccepted ? "\r\n>" + a + "<" : "");
}

using K = UrlOutcome::Kind;
using S = StopReason;
INSTANTIATE_TEST_SUITE_P(
    Statuses, IndexNowAnswerTest,
    testing::Values(
        AnswerCase{"Ok", 200, K::kAccepted, "", "", S::kNone},
        AnswerCase{"Accepted", 202, K::kAccepted, "", "", S::kNone},
        AnswerCase{"BadRequest", 400, K::kRejected, "bad-request", "IndexNow：请求有误(HTTP 400)",
                   S::kNone},
        AnswerCase{"KeyNotValid", 403, K::kRejected, "key-not-valid",
                   "IndexNow：密钥无效(HTTP 403)：网站上没有密钥文件，请把只含密钥的文件放在 ",
                   S::kKeyFileNotServed},
        AnswerCase{"NotThisHost", 422, K::kRejected, "not-this-host",
                   "IndexNow：链接不属于该网站，或密钥与网站不符(HTTP 422)", S::kNone},
        AnswerCase{"TooManyRequests", 429, K::kFailed, "too-many-requests",
                   "IndexNow：请求过于频繁(HTTP 429)，其余0条未推送，请稍后再试",
                   S::kTooManyRequests},
        AnswerCase{"ServerError", 500, K::kFailed, "", "IndexNow：接口返回HTTP 500", S::kNone},
        AnswerCase{"Teapot", 418, K::kRejected, "", "IndexNow：接口返回HTTP 418", S::kNone}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(IndexNowRunTest, TooManyRequestsStopsSendingAndSaysHowManyAreLeft) {
  // The first batch holds the protocol's 10,000; the one after it is never sent.
  IndexNow({Response::WithStatus(429), Response::WithStatus(200)});
  text::TextList urls;
  for (int i = 0; i < 10003; ++i) urls.push_back(Page("p" + std::to_string(i)));
  const RunSummary summary = PushBoth(urls);

  EXPECT_EQ(m_indexNow->RequestCount(), 1u);
  EXPECT_EQ(IndexNowOf(summary).failed, 10000);
  EXPECT_EQ(IndexNowOf(summary).notSent, 3);
  EXPECT_EQ(ActivityMessages(m_front.Events()).back(),
            "IndexNow：请求过于频繁(HTTP 429)，其余3条未推送，请稍后再试");
}

TEST_F(IndexNowRunTest, WithoutTheInterfaceNoTokenIsNeeded) {
  m_front.token.clear();
  RunPlan plan{.targets = {std::make_shared<IndexNowTarget>(std::string(kKey), "", "")}};
  EXPECT_TRUE(CheckRunInput(m_front, plan, m_front));
  plan.targets.push_back(InterfaceChannel::Make());
  EXPECT_FALSE(CheckRunInput(m_front, plan, m_front));
}

}  // namespace
}  // namespace corvanel::app::testing_run
