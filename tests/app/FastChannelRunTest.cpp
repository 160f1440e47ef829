#include <gtest/gtest.h>

#include <algorithm>

#include "PushRunFixture.h"
#include "app/FastChannel.h"
#include "app/PushEngine.h"

// The interface's fast-indexing channel as a run's second target: the first
// N URLs its own file lacks, its own answer fields, counters and file.
namespace corvanel::app::testing_run {
namespace {

const std::string kFast = "快速收录：";

class FastChannelRunTest : public PushEngineTest {
 protected:
  // A run over `urls` to the ordinary channel and to the fast one (its first `most`).
  RunSummary PushBoth(text::TextList urls, int most, int batch = 1,
                      Persistence persistence = Persistence::kStopSending) {
    Engine(m_standIn->Endpoint(), RunPlan{.source = ListSource{std::move(urls)},
                                          .persistence = persistence,
                                          .targets = {InterfaceChannel::Make(batch),
                                                      std::make_shared<FastChannel>(most, batch)}});
    return Push();
  }
  // The requests that went to the fast channel, and their bodies.
  std::vector<std::string> FastBodies() const {
    std::vector<std::string> bodies;
    for (const RecordedRequest& request : m_standIn->Requests()) {
      if (request.QueryValue("type") == "daily") bodies.push_back(request.body);
    }
    return bodies;
  }
};

TEST_F(FastChannelRunTest, TakesTheFirstUrlsItsOwnFileLacksBesideTheOrdinaryChannel) {
  const std::string a = Page("a"), b = Page("b"), c = Page("c"), d = Page("d");
  StandIn(10);
  // The fast channel took a earlier today; the ordinary channel did not.
  const std::filesystem::path fastFile =
      m_temp.Path() / std::filesystem::u8path("2024-03-01快速收录推送成功日志.txt");
  loopback::WriteFileBytes(fastFile, "\r\n>" + a + "<");

  const RunSummary summary = PushBoth({a, b, c, d}, 2);

  // Every URL went to the ordinary channel; the fast one took b and c, its first two.
  EXPECT_EQ(m_standIn->AcceptedUrls(), (std::vector<std::string>{a, b, c, d}));
  EXPECT_EQ(m_standIn->AcceptedFastUrls(), (std::vector<std::string>{b, c}));
  EXPECT_EQ(FastBodies(), (std::vector<std::string>{b, c}));
  EXPECT_EQ(ReadFileBytes(fastFile), "\r\n>" + a + "<\r\n>" + b + "<\r\n>" + c + "<");
  EXPECT_EQ(ReadFileBytes(m_log.FileName()),
            "\r\n>" + a + "<\r\n>" + b + "<\r\n>" + c + "<\r\n>" + d + "<");

  const TargetSummary& fast = TargetOf(summary, "fast");
  EXPECT_EQ(fast.alreadyDone, 1);
  EXPECT_EQ(fast.sent, 2);
  EXPECT_EQ(fast.accepted, 2);
  EXPECT_EQ(fast.notSent, 0);
  EXPECT_EQ(fast.quotaLeft, 8) << "read from remain_daily";
  EXPECT_EQ(InterfaceOf(summary).quotaLeft, 6);
  // The window's counters follow the ordinary channel alone.
  EXPECT_EQ(m_engine->PushCount(), 4);
  EXPECT_EQ(m_engine->SuccessCount(), 4);

  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(std::vector<std::string>(messages.end() - 5, messages.end()),
            (std::vector<std::string>{kFast + a + kDoneToday, kFast + b + kStartPush,
                                      kFast + b + kAccepted, kFast + c + kStartPush,
                                      kFast + c + kAccepted}));
  std::vector<std::string> fastOutcomes;
  for (const UrlOutcome& outcome : m_front.Outcomes()) {
    if (outcome.target == "fast") fastOutcomes.push_back(outcome.remain);
  }
  EXPECT_EQ(fastOutcomes, (std::vector<std::string>{"", "9", "8"}));
}

TEST_F(FastChannelRunTest, InBatchesAndOverItsQuotaTheRestOfItsShareIsNotSent) {
  m_standIn = std::move(
      StandInInterface::Start({.token = "tok", .dailyQuota = 100, .fastQuota = 3}).Value());
  text::TextList urls;
  for (int i = 1; i <= 8; ++i) urls.push_back(Page("p" + std::to_string(i)));
  const RunSummary summary = PushBoth(urls, /*most=*/6, /*batch=*/2);

  // Two batches fit the fast quota of 3 only as 2 + (over quota): the rest of its six are left.
  EXPECT_EQ(FastBodies(), (std::vector<std::string>{Page("p1") + "\n" + Page("p2"),
                                                    Page("p3") + "\n" + Page("p4")}));
  const TargetSummary& fast = TargetOf(summary, "fast");
  EXPECT_EQ(fast.accepted, 2);
  EXPECT_EQ(fast.failed, 2);
  EXPECT_EQ(fast.notSent, 2) << "p5 and p6: the share it was given, not the whole list";
  EXPECT_EQ(fast.stopped, StopReason::kQuotaSpent);
  EXPECT_EQ(fast.quotaLeft, 0);
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(messages.back(), kFast + "今日配额已用完，其余2条未推送");
  // The interface's reason too is the channel's entry.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kFast + "接口返回错误400：over quota"), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "接口返回错误400：over quota"), 0);
  EXPECT_EQ(InterfaceOf(summary).accepted, 8);
}

struct AnswerCase {
  const char* name;
  Response answer;
  UrlOutcome::Kind kind;
  StopReason stopped;
  std::optional<std::int64_t> quotaLeft;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class FastAnswerTest : public FastChannelRunTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(FastAnswerTest, EachAnswerHasItsOutcome) {
  const AnswerCase& c = GetParam();
  // The ordinary channel's one request is accepted; the fast channel's gets the answer.
  Scripted({Json("{\"remain\":9,\"success\":1}"), c.answer});
  const RunSummary summary = PushBoth({Page("a"), Page("b")}, 1);

  const TargetSummary& fast = TargetOf(summary, "fast");
  EXPECT_EQ(fast.stopped, c.stopped);
  EXPECT_EQ(fast.quotaLeft, c.quotaLeft);
  EXPECT_EQ(fast.sent, 1);
  std::vector<UrlOutcome> outcomes;
  for (const UrlOutcome& outcome : m_front.Outcomes()) {
    if (outcome.target == "fast") outcomes.push_back(outcome);
  }
  ASSERT_EQ(outcomes.size(), 1u) << "one URL is its share";
  EXPECT_EQ(outcomes[0].kind, c.kind);
}

using K = UrlOutcome::Kind;
INSTANTIATE_TEST_SUITE_P(
    Answers, FastAnswerTest,
    testing::Values(
        AnswerCase{"Accepted", Json("{\"remain_daily\":9,\"success_daily\":1}"), K::kAccepted,
                   StopReason::kNone, 9},
        // The ordinary channel's fields are no answer of the fast one.
        AnswerCase{"OrdinaryFieldsOnly", Json("{\"remain\":9,\"success\":1}"), K::kRejected,
                   StopReason::kNone, std::nullopt},
        AnswerCase{"OverQuota",
                   Response::WithStatus(400, "{\"error\":400,\"message\":\"over quota\"}"),
                   K::kRejected, StopReason::kQuotaSpent, 0},
        AnswerCase{"TokenRefused",
                   Response::WithStatus(401, "{\"error\":401,\"message\":\"token is not valid\"}"),
                   K::kRejected, StopReason::kTokenRefused, std::nullopt},
        AnswerCase{"ServerError", Response::WithStatus(503), K::kFailed, StopReason::kNone,
                   std::nullopt}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::app::testing_run
