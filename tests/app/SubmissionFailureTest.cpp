#include "app/PushEngine.h"

#include <gtest/gtest.h>

#include "PushRunFixture.h"

// What a run does when the interface does not accept: error entries, the
// quota spent, retries.
namespace corvanel::app::testing_run {
namespace {

struct ErrorEntryCase {
  const char* name;
  Response answer;
  const char* entry;  // the entry after "推送失败"; nullptr: none
};
void PrintTo(const ErrorEntryCase& c, std::ostream* os) { *os << c.name; }

class ErrorEntryTest : public PushEngineTest, public testing::WithParamInterface<ErrorEntryCase> {};

TEST_P(ErrorEntryTest, FollowsTheFailedEntryWithTheInterfacesMessage) {
  const ErrorEntryCase& c = GetParam();
  StandInInterface& interface = Scripted({c.answer, Json("{\"remain\":3,\"success\":1}")});
  Engine(interface.Endpoint(), text::TextList{"http://s/1", "http://s/2"});
  Push();

  std::vector<std::string> expected = {"http://s/1" + kStartPush, "http://s/1" + kFailed};
  if (c.entry != nullptr) expected.emplace_back(c.entry);
  expected.insert(expected.end(), {"http://s/2" + kStartPush, "http://s/2" + kAccepted});
  EXPECT_EQ(ActivityMessages(m_front.Events()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ErrorEntryTest,
    testing::Values(
        ErrorEntryCase{
            "CodeAndMessage",
            Response::WithStatus(401, "{\"error\":401,\"message\":\"token is not valid\"}"),
            "接口返回错误401：token is not valid"},
        ErrorEntryCase{"CodeAlone", Response::WithStatus(400, "{\"error\":400}"),
                       "接口返回错误400"},
        ErrorEntryCase{"ChineseMessage", Json("{\"error\":400,\"message\":\"站点与token不一致\"}"),
                       "接口返回错误400：站点与token不一致"},
        ErrorEntryCase{"RejectionIsNotTheErrorForm",
                       Json("{\"remain\":5,\"success\":0,\"not_valid\":[\"http://s/1\"]}"),
                       nullptr},
        ErrorEntryCase{"NoAnswer", Response::Close(), nullptr},
        // "success" under another status than 200 is no acceptance.
        ErrorEntryCase{"SuccessUnderAServerError",
                       Response::WithStatus(500, "{\"remain\":3,\"success\":1}"), nullptr},
        ErrorEntryCase{"SuccessUnderNotFound",
                       Response::WithStatus(404, "{\"remain\":3,\"success\":1}"), nullptr},
        // The program's own bound on an answer, and a redirect elsewhere, are named.
        ErrorEntryCase{"AnswerPastTheSizeBound",
                       Json("{\"success\":1,\"padding\":\"" + std::string(1 << 20, 'x') + "\"}"),
                       "接口应答超过大小上限(1048576字节)，不予重试"},
        ErrorEntryCase{"RedirectToAnotherSite", Response::Redirect(307, "http://127.0.0.1:1/urls"),
                       "接口被重定向到其他网站，其应答不予采信"},
        // A proxy's refusal is the proxy's, said so, and the window sends on.
        ErrorEntryCase{"ProxyRefused",
                       Response::WithStatus(407, "<html>Proxy Authentication Required</html>"),
                       "代理服务器拒绝了请求(HTTP 407)：它要求用户名和密码，或不接受所给的，"
                       "请检查代理的地址和用户名、密码"}),
    [](const testing::TestParamInfo<ErrorEntryCase>& info) { return info.param.name; });

TEST_F(PushEngineTest, OverQuotaEndsTheSendingWhenAsked) {
  const std::string done = Page("done");
  SeedPushLog("\r\n>" + done + "<");
  StandInInterface& standIn = StandIn(/*quota=*/1);
  PushEngine& engine =
      Engine(standIn.Endpoint(),
             RunPlan{.source = ListSource{{Page("1"), Page("2"), done, Page("3"), Page("4")}},
                     .persistence = Persistence::kStopSending});

  const RunSummary summary = Push();

  EXPECT_EQ(standIn.RequestCount(), 2u) << "nothing after the over-quota answer";
  const std::vector<std::string> events = m_front.Events();
  const auto failed = std::find(events.begin(), events.end(), Activity(Page("2"), kFailed));
  ASSERT_NE(failed, events.end());
  EXPECT_EQ(std::vector<std::string>(failed, events.end()),
            (std::vector<std::string>{
                Activity(Page("2"), kFailed), "activity " + kTime + "|接口返回错误400：over quota",
                "activity " + kTime + "|今日配额已用完，其余2条未推送", "progress 2/5", "success 2",
                "quota 0", Activity(done, kDoneToday), "phase ended"}))
      << "one entry for the two URLs left; the one done today still counts as done";
  EXPECT_EQ(InterfaceOf(summary).sent, 2);
  EXPECT_EQ(InterfaceOf(summary).accepted, 1);
  EXPECT_EQ(InterfaceOf(summary).failed, 1);
  EXPECT_EQ(InterfaceOf(summary).notSent, 2);
  EXPECT_EQ(InterfaceOf(summary).alreadyDone, 1);
  EXPECT_EQ(engine.PushCount(), 2);

  EXPECT_EQ(m_front.OutcomeKinds(),
            (std::vector<std::string>{Page("1") + " accepted", Page("2") + " rejected",
                                      done + " already-done", Page("3") + " not-sent",
                                      Page("4") + " not-sent"}));
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  const UrlOutcome& accepted = outcomes[0];
  EXPECT_EQ(accepted.success, "1");
  EXPECT_EQ(accepted.remain, "0");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.attempts, 1);
  const UrlOutcome& overQuota = outcomes[1];
  EXPECT_EQ(overQuota.error, "400");
  EXPECT_EQ(overQuota.message, "over quota");
  EXPECT_EQ(overQuota.status, 400);
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(outcomes[i].attempts, 0);
    EXPECT_EQ(outcomes[i].status, 0);
  }
}

TEST_F(PushEngineTest, OverQuotaByDefaultTriesEveryUrlAsTheWindowDoes) {
  StandInInterface& standIn = StandIn(/*quota=*/1);
  Engine(standIn.Endpoint(), text::TextList{Page("1"), Page("2"), Page("3"), Page("4")});
  const RunSummary summary = Push();

  EXPECT_EQ(standIn.RequestCount(), 4u);
  EXPECT_EQ(InterfaceOf(summary).failed, 3);
  EXPECT_EQ(InterfaceOf(summary).notSent, 0);
  for (const std::string& message : ActivityMessages(m_front.Events())) {
    EXPECT_EQ(message.find("今日配额已用完"), std::string::npos) << message;
  }
}

struct TokenCase {
  const char* name;
  Response answer;
  int batch;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenRefusedTest : public PushEngineTest, public testing::WithParamInterface<TokenCase> {};

TEST_P(TokenRefusedTest, EndsTheSendingAtOnceSayingTheTokenWasRefused) {
  const TokenCase& c = GetParam();
  StandInInterface& interface = Scripted({c.answer});
  Engine(interface.Endpoint(),
         RunPlan{.source = ListSource{{"http://s/1", "http://s/2", "http://s/3"}},
                 .persistence = Persistence::kStopSending,
                 .targets = {InterfaceChannel::Make(c.batch)}});
  const RunSummary summary = Push();

  EXPECT_EQ(interface.RequestCount(), 1u);
  EXPECT_EQ(InterfaceOf(summary).stopped, StopReason::kTokenRefused);
  EXPECT_EQ(InterfaceOf(summary).notSent, c.batch == 1 ? 2 : 1);
  EXPECT_FALSE(InterfaceOf(summary).quotaLeft.has_value()) << "no answer told the quota";
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            c.batch == 1 ? "接口拒绝了Token，其余2条未推送" : "接口拒绝了Token，其余1条未推送");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TokenRefusedTest,
    testing::Values(
        TokenCase{"Status401",
                  Response::WithStatus(401, "{\"error\":401,\"message\":\"token is not valid\"}"),
                  1},
        TokenCase{"ItsOwnWordsUnder200", Json("{\"error\":401,\"message\":\"token is not valid\"}"),
                  1},
        TokenCase{"InABatch", Response::WithStatus(401, "{\"error\":401}"), 2}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// A proxy that refuses one request refuses the next: the run sends no more
// there, retries nothing, and says why.
TEST_F(PushEngineTest, AProxysRefusalEndsTheSendingWhenAsked) {
  StandInInterface& interface =
      Scripted({Response::WithStatus(407, "<html>Proxy Authentication Required</html>")});
  Engine(interface.Endpoint(),
         RunPlan{.source = ListSource{{"http://s/1", "http://s/2", "http://s/3"}},
                 .persistence = Persistence::kStopSending,
                 .retryDelays = {milliseconds(1), milliseconds(1)}});
  const RunSummary summary = Push();

  EXPECT_EQ(interface.RequestCount(), 1u);
  EXPECT_EQ(InterfaceOf(summary).stopped, StopReason::kProxyRefused);
  EXPECT_EQ(InterfaceOf(summary).lastStatus, 407);
  EXPECT_EQ(InterfaceOf(summary).notSent, 2);
  EXPECT_EQ(ActivityMessages(m_front.Events()),
            (std::vector<std::string>{
                "http://s/1" + kStartPush, "http://s/1" + kFailed,
                "代理服务器拒绝了请求(HTTP 407)：它要求用户名和密码，或不接受所给的，"
                "请检查代理的地址和用户名、密码",
                "代理服务器拒绝了请求，其余2条未推送"}));
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_FALSE(outcomes.empty());
  EXPECT_EQ(outcomes[0].reason, "proxy-refused");
  EXPECT_EQ(outcomes[0].kind, UrlOutcome::Kind::kRejected);
}

struct RetryCase {
  const char* name;
  std::vector<Response> answers;  // in order; the last one repeats
  std::size_t delays;             // retries allowed
  std::size_t requests;
  UrlOutcome::Kind kind;
  std::vector<std::string> activity;  // all entries of the run, without "http://s/1"
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryTest : public PushEngineTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, RetriesOnlyWhatMaySucceedLater) {
  const RetryCase& c = GetParam();
  StandInInterface& interface = Scripted(c.answers);
  PushEngine& engine =
      Engine(interface.Endpoint(),
             RunPlan{.source = ListSource{{"http://s/1"}},
                     .retryDelays = std::vector<milliseconds>(c.delays, milliseconds(1))});

  const RunSummary summary = Push();

  EXPECT_EQ(interface.RequestCount(), c.requests);
  std::vector<std::string> expected;
  for (const std::string& message : c.activity) expected.push_back("http://s/1" + message);
  EXPECT_EQ(ActivityMessages(m_front.Events()), expected);
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(OutcomeName(outcomes[0].kind), OutcomeName(c.kind));
  EXPECT_EQ(outcomes[0].attempts, static_cast<int>(c.requests));
  EXPECT_EQ(InterfaceOf(summary).sent, 1) << "a URL counts once, however many attempts";
  EXPECT_EQ(engine.PushCount(), 1);
}

const Response kAccept = Json("{\"remain\":3,\"success\":1}");

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    testing::Values(RetryCase{"ServerErrorThenAccepted",
                              {Response::WithStatus(500, "oops"), kAccept},
                              2,
                              2,
                              UrlOutcome::Kind::kAccepted,
                              {kStartPush, "推送暂时失败(HTTP 500),第1次重试", kAccepted}},
                    RetryCase{"NoAnswerThenAccepted",
                              {Response::Close(), kAccept},
                              2,
                              2,
                              UrlOutcome::Kind::kAccepted,
                              {kStartPush, "推送暂时失败(无应答),第1次重试", kAccepted}},
                    RetryCase{"TwoRetriesAtMost",
                              {Response::WithStatus(503, "busy")},
                              2,
                              3,
                              UrlOutcome::Kind::kFailed,
                              {kStartPush, "推送暂时失败(HTTP 503),第1次重试",
                               "推送暂时失败(HTTP 503),第2次重试", kFailed}},
                    RetryCase{"ClientErrorIsNotRetried",
                              {Response::WithStatus(404, "no"), kAccept},
                              2,
                              1,
                              UrlOutcome::Kind::kRejected,
                              {kStartPush, kFailed}},
                    RetryCase{
                        "RejectionIsNotRetried",
                        {Json("{\"remain\":3,\"success\":0,\"not_same_site\":[\"http://s/1\"]}"),
                         kAccept},
                        2,
                        1,
                        UrlOutcome::Kind::kRejected,
                        {kStartPush, kFailed}},
                    RetryCase{"NoDelaysNoRetry",
                              {Response::WithStatus(500, "oops"), kAccept},
                              0,
                              1,
                              UrlOutcome::Kind::kFailed,
                              {kStartPush, kFailed}}),
    [](const testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

struct SilenceCase {
  const char* name;
  std::vector<Response> answers;  // in order; the last one repeats
  Persistence persistence;
  std::size_t requests;
  int notSent;
  const char* lastEntry;  // the run's last activity message
};
void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilenceTest : public PushEngineTest, public testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, RequestsWithoutAnswerEndTheSendingWhenAsked) {
  const SilenceCase& c = GetParam();
  StandInInterface& interface = Scripted(c.answers);
  Engine(interface.Endpoint(),
         RunPlan{.source = ListSource{{"http://s/1", "http://s/2", "http://s/3"}},
                 .persistence = c.persistence,
                 .retryDelays = {milliseconds(1), milliseconds(1)}});

  const RunSummary summary = Push();

  EXPECT_EQ(interface.RequestCount(), c.requests);
  EXPECT_EQ(InterfaceOf(summary).notSent, c.notSent);
  EXPECT_EQ(InterfaceOf(summary).stopped,
            c.notSent > 0 ? StopReason::kNoAnswer : StopReason::kNone);
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), c.lastEntry);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SilenceTest,
    testing::Values(
        SilenceCase{"SilentInterfaceIsGivenUpAfterThreeRequests",
                    {Response::Close()},
                    Persistence::kStopSending,
                    3,
                    2,
                    "接口连续3次无应答，其余2条未推送"},
        // 2: two silent, then a server error, which is an answer; 3: two silent, then accepted.
        SilenceCase{"AnAnswerStartsTheCountAgain",
                    {Response::Close(), Response::Close(), Response::WithStatus(503, "busy"),
                     Response::Close(), Response::Close(), kAccept},
                    Persistence::kStopSending,
                    7,
                    0,
                    "http://s/3推送成功"},
        // Answers past this program's own bound came: the interface is not
        // silent, and another try would meet the same (one request a URL).
        SilenceCase{"AnswersPastTheBoundAreNoSilence",
                    {Json("{\"success\":1,\"padding\":\"" + std::string(1 << 20, 'x') + "\"}")},
                    Persistence::kStopSending,
                    3,
                    0,
                    "接口应答超过大小上限(1048576字节)，不予重试"},
        SilenceCase{"KeepSendingTriesEveryUrl",
                    {Response::Close()},
                    Persistence::kKeepSending,
                    9,
                    0,
                    "http://s/3推送失败"}),
    [](const testing::TestParamInfo<SilenceCase>& info) { return info.param.name; });

TEST_F(PushEngineTest, StopEndsTheWaitBeforeARetry) {
  StandInInterface& interface = Scripted({Response::WithStatus(500, "oops"), kAccept});
  std::atomic<bool> waiting{false};
  m_front.onActivity = [&](const std::string& message) {
    if (message.find("第1次重试") != std::string::npos) waiting = true;
  };
  Engine(interface.Endpoint(), RunPlan{.source = ListSource{{"http://s/1", "http://s/2"}},
                                       .retryDelays = {std::chrono::minutes(10)}});
  std::stop_source stop;
  std::future<RunSummary> run =
      std::async(std::launch::async, [&] { return Push(stop.get_token()); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop.request_stop();
  ASSERT_TRUE(waiting) << "no retry was announced";

  ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the ten-minute wait did not end at the stop";
  const RunSummary summary = run.get();
  EXPECT_EQ(summary.end, RunSummary::End::kStopped);
  EXPECT_EQ(interface.RequestCount(), 1u);
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, UrlOutcome::Kind::kFailed);
  EXPECT_EQ(outcomes[0].status, 500);
}

}  // namespace
}  // namespace corvanel::app::testing_run
