#include <gtest/gtest.h>

#include "PushRunFixture.h"
#include "app/PushEngine.h"

// The interface in batches: how the list is split, and each URL's outcome
// read from the answer.
namespace corvanel::app::testing_run {
namespace {

class BatchRunTest : public PushEngineTest {
 protected:
  // The pages p1..pN of the site, as a list source.
  text::TextList Pages(int count) const {
    text::TextList urls;
    for (int i = 1; i <= count; ++i) urls.push_back(Page("p" + std::to_string(i)));
    return urls;
  }
  RunSummary PushInBatches(const std::string& endpoint, text::TextList urls, int batch,
                           Persistence persistence = Persistence::kStopSending) {
    Engine(endpoint, RunPlan{.source = ListSource{std::move(urls)},
                             .persistence = persistence,
                             .targets = {InterfaceChannel::Make(batch)}});
    return Push();
  }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const RecordedRequest& request : m_standIn->Requests()) bodies.push_back(request.body);
    return bodies;
  }
  std::string Entries(std::initializer_list<std::string> urls) const {
    std::string bytes;
    for (const std::string& url : urls) bytes += "\r\n>" + url + "<";
    return bytes;
  }
};

TEST_F(BatchRunTest, SplitsWhatIsNotDoneTodayIntoBatchesAndLogsEachAcceptedUrl) {
  SeedPushLog(Entries({Page("p2")}));
  StandIn();
  const RunSummary summary = PushInBatches(m_standIn->Endpoint(), Pages(6), 2);

  const std::string p1 = Page("p1"), p3 = Page("p3"), p4 = Page("p4"), p5 = Page("p5"),
                    p6 = Page("p6");
  EXPECT_EQ(Bodies(), (std::vector<std::string>{p1 + "\n" + p3, p4 + "\n" + p5, p6}));
  EXPECT_EQ(InterfaceOf(summary).requests, 3);
  EXPECT_EQ(InterfaceOf(summary).sent, 5);
  EXPECT_EQ(InterfaceOf(summary).accepted, 5);
  EXPECT_EQ(InterfaceOf(summary).alreadyDone, 1);
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), Entries({Page("p2"), p1, p3, p4, p5, p6}));
  EXPECT_EQ(
      m_front.OutcomeKinds(),
      (std::vector<std::string>{Page("p2") + " already-done", p1 + " accepted", p3 + " accepted",
                                p4 + " accepted", p5 + " accepted", p6 + " accepted"}));
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 4),
            (std::vector<std::string>{Page("p2") + kDoneToday, "第1批开始推送(共2条)",
                                      p1 + kAccepted, p3 + kAccepted}));
}

TEST_F(BatchRunTest, TenThousandUrlsInBatchesOfTwoThousandAreFiveRequests) {
  StandIn(10000);
  const RunSummary summary = PushInBatches(m_standIn->Endpoint(), Pages(10000), 2000);

  EXPECT_EQ(m_standIn->RequestCount(), 5u);
  EXPECT_EQ(InterfaceOf(summary).requests, 5);
  EXPECT_EQ(InterfaceOf(summary).accepted, 10000);
  EXPECT_EQ(m_standIn->Remaining(), 0);
}

TEST_F(BatchRunTest, WhatAnotherProcessAcceptedBeforeTheBatchLeavesIsNotSent) {
  const std::string done = Page("done"), a = Page("a"), b = Page("b");
  SeedPushLog(Entries({done}));
  StandIn();
  // Another process accepts b while this run walks the list.
  PushLog other(m_temp.Path(), m_clock);
  m_front.onActivity = [&](const std::string& message) {
    if (message == done + kDoneToday) other.Append(PushLog::EntryFor(b));
  };
  const RunSummary summary = PushInBatches(m_standIn->Endpoint(), {done, a, b}, 2);

  EXPECT_EQ(Bodies(), std::vector<std::string>{a});
  EXPECT_EQ(InterfaceOf(summary).alreadyDone, 2);
  EXPECT_EQ(
      m_front.OutcomeKinds(),
      (std::vector<std::string>{done + " already-done", b + " already-done", a + " accepted"}));
}

TEST_F(BatchRunTest, NotSameSiteAndNotValidAreRejectedUrlByUrl) {
  StandIn();
  const std::string a = Page("a"), b = Page("b");
  const RunSummary summary =
      PushInBatches(m_standIn->Endpoint(), {a, "http://other.cn/x", "ftp-less", b}, 10);

  EXPECT_EQ(InterfaceOf(summary).requests, 1);
  EXPECT_EQ(InterfaceOf(summary).accepted, 2);
  EXPECT_EQ(InterfaceOf(summary).failed, 2);
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), Entries({a, b}));
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[1].kind, UrlOutcome::Kind::kRejected);
  EXPECT_EQ(outcomes[1].reason, "not_same_site");
  EXPECT_EQ(outcomes[2].kind, UrlOutcome::Kind::kRejected);
  EXPECT_EQ(outcomes[2].reason, "not_valid");
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(messages, (std::vector<std::string>{"第1批开始推送(共4条)", a + kAccepted,
                                                "http://other.cn/x推送失败：不是本站的链接",
                                                "ftp-less推送失败：链接无效", b + kAccepted}));
}

TEST_F(BatchRunTest, AnAnswerWhoseCountsDoNotAddUpLogsNoneOfItsBatch) {
  Scripted({Json(R"({"remain":5,"success":1})"), Json(R"({"remain":4,"success":1})")});
  const std::string p1 = Page("p1"), p2 = Page("p2"), p3 = Page("p3");
  const RunSummary summary = PushInBatches(m_standIn->Endpoint(), Pages(3), 2);

  EXPECT_EQ(InterfaceOf(summary).accepted, 1);
  EXPECT_EQ(InterfaceOf(summary).failed, 2);
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), Entries({p3}));
  const std::vector<UrlOutcome> outcomes = m_front.Outcomes();
  ASSERT_EQ(outcomes.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(outcomes[i].kind, UrlOutcome::Kind::kFailed);
    EXPECT_EQ(outcomes[i].reason, "counts-do-not-add-up");
  }
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(
      std::vector<std::string>(messages.begin(), messages.begin() + 4),
      (std::vector<std::string>{
          "第1批开始推送(共2条)",
          "第1批的应答无法判断哪些链接已被接受(success为1，本批2条，被拒0条)，本批均未记入日志",
          p1 + kFailed, p2 + kFailed}));
}

TEST_F(BatchRunTest, OverQuotaMidListStopsSendingAfterThatBatch) {
  StandIn(3);
  const RunSummary summary = PushInBatches(m_standIn->Endpoint(), Pages(7), 2);

  EXPECT_EQ(m_standIn->RequestCount(), 2u);
  EXPECT_EQ(InterfaceOf(summary).accepted, 2);
  EXPECT_EQ(InterfaceOf(summary).failed, 2);
  EXPECT_EQ(InterfaceOf(summary).notSent, 3);
  EXPECT_EQ(InterfaceOf(summary).stopped, StopReason::kQuotaSpent);
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), Entries({Page("p1"), Page("p2")}));
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  EXPECT_EQ(std::vector<std::string>(messages.end() - 4, messages.end()),
            (std::vector<std::string>{"接口返回错误400：over quota", Page("p3") + kFailed,
                                      Page("p4") + kFailed, "今日配额已用完，其余3条未推送"}));
}

TEST_F(BatchRunTest, AServerErrorRetriesTheWholeBatch) {
  Scripted({Response::WithStatus(503), Json(R"({"remain":8,"success":2})")});
  Engine(m_standIn->Endpoint(), RunPlan{.source = ListSource{Pages(2)},
                                        .retryDelays = {milliseconds(1)},
                                        .targets = {InterfaceChannel::Make(5)}});
  const RunSummary summary = Push();

  EXPECT_EQ(InterfaceOf(summary).requests, 1);
  EXPECT_EQ(InterfaceOf(summary).accepted, 2);
  EXPECT_EQ(Bodies(), (std::vector<std::string>(2, Page("p1") + "\n" + Page("p2"))));
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[1], "第1批推送暂时失败(HTTP 503),第1次重试");
}

}  // namespace
}  // namespace corvanel::app::testing_run
