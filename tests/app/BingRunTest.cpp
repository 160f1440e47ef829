/*
 * Runs PushEngine with BingTarget as the plan's only target against a StandInBing server, and
 * checks the result through the requests the server recorded, the TargetSummary, the entries and
 * outcomes collected by m_front, and the bytes of the day's ledger. A test calls Bing() first and
 * PushToBing() after it, since the target needs the server's endpoint. The server stays in m_bing
 * between runs of one test, so quota spent by one run is still spent in the next. The
 * parameterized tests script the answer to a submission and check its outcome, its wording and
 * whether it stops the run.
 */
#include <gtest/gtest.h>

#include "PushRunFixture.h"
#include "app/BingTarget.h"
#include "app/PushEngine.h"
#include "demo/StandInBing.h"

// Bing as a run's target: the quota read first and each batch cut to it, a
// batch refused whole, each ErrorCode worded for a person, its own ledger.
namespace corvanel::app::testing_run {
namespace {

using demo::StandInBing;

const std::string kBing = "Bing：";
// The InvalidApiKey case below spells this key out inside its scripted message. Change both
// together, or that case no longer shows that the key is masked.
constexpr std::string_view kKey = "b1ng-k3y";

class BingRunTest : public PushEngineTest {
 protected:
  // Starts the server for the current test and must run before PushToBing(). A key left at its
  // default is replaced by kKey, so the default key of PushToBing() matches; a key set by the test
  // is kept.
  StandInBing& Bing(demo::StandInBingSettings settings = {}) {
    if (settings.key == demo::StandInBingSettings{}.key) settings.key = std::string(kKey);
    m_bing = std::move(StandInBing::Start(std::move(settings)).Value());
    return *m_bing;
  }
  // Builds a new target and a new engine on each call, so a second run can't lean on anything the
  // first engine or target remembered. Passing a key other than the server's gives a run whose key
  // is refused.
  RunSummary PushToBing(text::TextList urls, std::string key = std::string(kKey),
                        Persistence persistence = Persistence::kStopSending) {
    m_plan = RunPlan{.source = ListSource{std::move(urls)},
                     .persistence = persistence,
                     .targets = {std::make_shared<BingTarget>(key, m_bing->Endpoint())}};
    m_engine = std::make_unique<PushEngine>(m_log, m_clock, ChineseDesignators(), EngineSettings{});
    m_engine->LoadPushLog(m_front);
    return Push();
  }
  text::TextList Pages(int count) const {
    text::TextList urls;
    for (int i = 1; i <= count; ++i) urls.push_back(Page("p" + std::to_string(i)));
    return urls;
  }
  // {"siteUrl":SITE,"urlList":[...]} for these URLs.
  std::string Body(const text::TextList& urls) const {
    // Joins the text without JSON escaping, so it matches only for URLs that have no quotes or
    // backslashes. The result is compared byte for byte, which makes the order of the two fields
    // part of the check.
    std::string body = R"({"siteUrl":")" + Site() + R"(","urlList":[)";
    for (std::size_t i = 0; i < urls.size(); ++i) body += (i > 0 ? ",\"" : "\"") + urls[i] + "\"";
    return body + "]}";
  }
  std::filesystem::path Ledger() const {
    return m_temp.Path() / std::filesystem::u8path("2024-03-01Bing推送成功日志.txt");
  }

  std::unique_ptr<StandInBing> m_bing;
};

TEST_F(BingRunTest, ReadsTheQuotaFirstAndCutsTheBatchToIt) {
  Bing({.dailyQuota = 3});
  const text::TextList urls = Pages(5);
  const RunSummary summary = PushToBing(urls);

  const std::vector<RecordedRequest> requests = m_bing->Requests();
  // One quota read and one submission. This is an ASSERT because the lines below index both
  // requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].Path(), "/webmaster/api.svc/json/GetUrlSubmissionQuota");
  EXPECT_EQ(requests[0].QueryValue("siteUrl"), Site());
  EXPECT_EQ(requests[1].Path(), "/webmaster/api.svc/json/SubmitUrlbatch");
  EXPECT_EQ(requests[1].QueryValue("apikey"), std::string(kKey));
  EXPECT_EQ(requests[1].body, Body({urls[0], urls[1], urls[2]}));

  const TargetSummary& bing = TargetOf(summary, "bing");
  EXPECT_EQ(bing.accepted, 3);
  // Counts submissions only: the server recorded two requests, but the quota read isn't one of the
  // run's batches.
  EXPECT_EQ(bing.requests, 1);
  EXPECT_EQ(bing.notSent, 2);
  EXPECT_EQ(bing.stopped, StopReason::kQuotaSpent);
  EXPECT_EQ(bing.quotaLeft, 0);
  // Each entry starts with its line break and none follows the last, so a later append needs no
  // look at how the file ends.
  EXPECT_EQ(ReadFileBytes(Ledger()),
            "\r\n>" + urls[0] + "<\r\n>" + urls[1] + "<\r\n>" + urls[2] + "<");
  EXPECT_EQ(ActivityMessages(m_front.Events()),
            (std::vector<std::string>{kBing + "今日配额还可推送3条", kBing + "第1批开始推送(共3条)",
                                      kBing + urls[0] + kAccepted, kBing + urls[1] + kAccepted,
                                      kBing + urls[2] + kAccepted,
                                      kBing + "今日配额已用完，其余2条未推送"}));

  // The next run skips what its ledger holds and finds the quota spent.
  m_front.ClearEvents();
  // The same five URLs against the same server: three are in the ledger, and the two left meet a
  // quota of 0, so they count as not sent and no second body arrives.
  const RunSummary next = PushToBing(urls);
  EXPECT_EQ(TargetOf(next, "bing").alreadyDone, 3);
  EXPECT_EQ(TargetOf(next, "bing").notSent, 2);
  EXPECT_EQ(m_bing->SubmittedBodies().size(), 1u) << "nothing more was sent";
}

TEST_F(BingRunTest, SendsAtMostFiveHundredARequest) {
  Bing({.dailyQuota = 2800});
  const RunSummary summary = PushToBing(Pages(1200));

  std::vector<int> sizes;
  for (const std::string& body : m_bing->SubmittedBodies()) {
    // For n URLs the body has 1 + (n - 1) = n commas, so a full batch gives 1 + 499 = 500. This
    // holds only while the page URLs contain no comma themselves.
    sizes.push_back(static_cast<int>(std::count(body.begin(), body.end(), ',')));
  }
  // Commas: one after the site, and one fewer than the URLs between them.
  EXPECT_EQ(sizes, (std::vector<int>{500, 500, 200}));
  EXPECT_EQ(TargetOf(summary, "bing").accepted, 1200);
  EXPECT_EQ(TargetOf(summary, "bing").quotaLeft, 1600);
  // The target's figure must agree with the server's own count: 2800 - 1200 = 1600.
  EXPECT_EQ(m_bing->Remaining(), 1600);
}

TEST_F(BingRunTest, OneUrlThatIsNotTheSitesRefusesItsWholeBatch) {
  Bing();
  const std::string a = Page("a"), b = Page("b");
  const RunSummary summary = PushToBing({a, "http://other.cn/x", b});

  const TargetSummary& bing = TargetOf(summary, "bing");
  EXPECT_EQ(bing.accepted, 0);
  // The two valid URLs fail along with the foreign one, because the answer covers the batch and
  // not single URLs.
  EXPECT_EQ(bing.failed, 3);
  EXPECT_EQ(bing.stopped, StopReason::kNone) << "the next batch may be fine";
  EXPECT_EQ(bing.lastError, "7");
  for (const UrlOutcome& outcome : m_front.Outcomes()) {
    EXPECT_EQ(outcome.kind, UrlOutcome::Kind::kRejected);
    EXPECT_EQ(outcome.reason, "url-not-valid");
  }
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  // Quota, batch start, the reason, then one entry for each of the three URLs. The reason is
  // therefore at index 2 and the first URL's entry at index 3.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(
      messages[2],
      kBing + "本批有无效链接，整批未被接受(ErrorCode 7)：ERROR!!! InvalidUrl: http://other.cn/x");
  EXPECT_EQ(messages[3], kBing + a + kFailed);
  EXPECT_EQ(ReadFileBytes(Ledger()), "");
}

// The refusal comes with the quota answer, before a batch exists. So there is no batch-start entry
// and no entry per URL, and both URLs count as not sent instead of failed.
TEST_F(BingRunTest, AKeyRefusedWhileTheQuotaIsReadSendsNothing) {
  Bing();
  const RunSummary summary = PushToBing(Pages(2), "wrong-key");

  EXPECT_TRUE(m_bing->SubmittedBodies().empty());
  const TargetSummary& bing = TargetOf(summary, "bing");
  EXPECT_EQ(bing.notSent, 2);
  EXPECT_EQ(bing.stopped, StopReason::kKeyRefused);
  EXPECT_EQ(
      ActivityMessages(m_front.Events()),
      (std::vector<std::string>{kBing + "API密钥无效或已停用(ErrorCode 3)：ERROR!!! InvalidApiKey",
                                kBing + "密钥无效，其余2条未推送"}));
}

// One scripted answer and what the run must make of it. Other test files in this namespace define
// their own AnswerCase with different members; the unnamed namespace keeps these types apart when
// the files are linked into one program.
struct AnswerCase {
  const char* name;
  Response answer;
  UrlOutcome::Kind kind;
  std::string reason;
  StopReason stopped;
  std::string why;  // the entry before the URLs' own; empty: none
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the object's raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class BingAnswerTest : public BingRunTest, public testing::WithParamInterface<AnswerCase> {};

Response BingJson(int status, std::string body) {
  Response response = Response::WithStatus(status, std::move(body));
  response.headerLines.push_back("Content-Type: application/json; charset=utf-8");
  return response;
}

TEST_P(BingAnswerTest, EachAnswerHasItsOutcomeAndItsWords) {
  const AnswerCase& c = GetParam();
  // The script applies to submissions: the quota read still gets its normal answer, which is why
  // the expected entries begin with a quota of 100. Both URLs fit one batch, so one scripted
  // answer is enough.
  Bing({.script = {c.answer}});
  const std::string a = Page("a");
  // The window's own persistence: only a stop the target insists on applies.
  const RunSummary summary =
      PushToBing({a, Page("b")}, std::string(kKey),
                 c.stopped == StopReason::kTooManyRequests ? Persistence::kKeepSending
                                                           : Persistence::kStopSending);

  const TargetSummary& bing = TargetOf(summary, "bing");
  EXPECT_EQ(bing.stopped, c.stopped);
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].kind, c.kind);
  EXPECT_EQ(outcomes[0].reason, c.reason);
  EXPECT_EQ(outcomes[0].target, "bing");
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  // Built in the order the entries appear: quota, batch start, the reason if there is one, a
  // verdict for each URL, then a closing entry for throttling.
  std::vector<std::string> expected = {kBing + "今日配额还可推送100条",
                                       kBing + "第1批开始推送(共2条)"};
  if (!c.why.empty()) expected.push_back(kBing + c.why);
  const std::string verdict = c.kind == UrlOutcome::Kind::kAccepted ? kAccepted : kFailed;
  expected.push_back(kBing + a + verdict);
  expected.push_back(kBing + Page("b") + verdict);
  // The count is 0 because both URLs were in the refused batch. Throttling is the only stop in the
  // table that adds a closing entry with nothing left over; the other stops give their reason
  // before the URLs' entries.
  if (c.stopped == StopReason::kTooManyRequests) {
    expected.push_back(kBing + "请求过于频繁，其余0条未推送，请稍后再试");
  }
  EXPECT_EQ(messages, expected);
  for (const std::string& message : messages) {
    EXPECT_EQ(message.find(kKey), std::string::npos) << "the key is never shown";
  }
}

using K = UrlOutcome::Kind;
using S = StopReason;
// ErrorCodes 2, 3, 8 and 14 reject the URLs, while throttling and HTTP 503 only fail them.
// ErrorCode 8 and the 503 leave the run going. InvalidApiKey echoes the key in its message and
// expects *** in its place. Throttled has no reason entry because its wording comes in the closing
// one.
INSTANTIATE_TEST_SUITE_P(
    Answers, BingAnswerTest,
    testing::Values(
        AnswerCase{"Accepted", BingJson(200, R"({"d":null})"), K::kAccepted, "", S::kNone, ""},
        AnswerCase{"InvalidApiKey",
                   BingJson(400, R"({"ErrorCode":3,"Message":"ERROR!!! InvalidApiKey b1ng-k3y"})"),
                   K::kRejected, "key-not-valid", S::kKeyRefused,
                   "API密钥无效或已停用(ErrorCode 3)：ERROR!!! InvalidApiKey ***"},
        AnswerCase{"Throttled",
                   BingJson(400, R"({"ErrorCode":4,"Message":"ERROR!!! ThrottleUser"})"),
                   K::kFailed, "too-many-requests", S::kTooManyRequests, ""},
        AnswerCase{
            "OverQuota",
            BingJson(
                400,
                R"({"ErrorCode":2,"Message":"ERROR!!! Quota remaining for today: 1, Submitted: 2"})"),
            K::kRejected, "over-quota", S::kQuotaSpent,
            "超出今日配额，本批整批未被接受(ErrorCode 2)：ERROR!!! Quota remaining for today: 1, "
            "Submitted: 2"},
        AnswerCase{"NotVerified",
                   BingJson(400, R"({"ErrorCode":14,"Message":"ERROR!!! NotAuthorized"})"),
                   K::kRejected, "site-not-verified", S::kSiteNotVerified,
                   "网站未在Bing网站管理员工具中验证，或此密钥无权为它提交(ErrorCode 14)：ERROR!!! "
                   "NotAuthorized"},
        AnswerCase{"InvalidParameter", BingJson(400, R"({"ErrorCode":8,"Message":"bad"})"),
                   K::kRejected, "bad-request", S::kNone, "请求参数有误(ErrorCode 8)：bad"},
        AnswerCase{"ServerError", Response::WithStatus(503), K::kFailed, "", S::kNone,
                   "接口返回HTTP 503"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::app::testing_run
