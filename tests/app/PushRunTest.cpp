#include "app/PushEngine.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include "PushRunFixture.h"

// The walk of a run: skip test, counters, activity entries, the push log, stops.
namespace corvanel::app::testing_run {
namespace {

TEST_F(PushEngineTest, FullRunSkipsWhatTodaysLogHoldsAndLogsTheRest) {
  SeedPushLog("\r\n>" + Page("b.html") + "<");
  StandInInterface& standIn = StandIn();
  PushEngine& engine = Engine(standIn.Endpoint());

  const RunSummary summary = Push();

  const std::string a = Page("a.html"), b = Page("b.html"), c = Page("c.html"), site = Site();
  const std::vector<std::string> expected = {"phase crawling",
                                             "phase walking",
                                             "found 4",
                                             Activity(a, kStartPush),
                                             "push 1",
                                             "progress 1/4",
                                             "success 1",
                                             "quota 9",
                                             Activity(a, kAccepted),
                                             "progress 2/4",
                                             "success 2",
                                             "quota 9",
                                             Activity(b, kDoneToday),
                                             Activity(c, kStartPush),
                                             "push 2",
                                             "progress 3/4",
                                             "success 3",
                                             "quota 8",
                                             Activity(c, kAccepted),
                                             Activity(site, kStartPush),
                                             "push 3",
                                             "progress 4/4",
                                             "success 4",
                                             "quota 7",
                                             Activity(site, kAccepted),
                                             "phase ended"};
  EXPECT_EQ(m_front.Events(), expected);

  EXPECT_EQ(ReadFileBytes(m_log.FileName()),
            "\r\n>" + b + "<\r\n>" + a + "<\r\n>" + c + "<\r\n>" + site + "<");
  EXPECT_EQ(standIn.AcceptedUrls(), (std::vector<std::string>{a, c, site}))
      << "no request for the URL already in today's log";
  EXPECT_EQ(engine.UrlList(), (text::TextList{a, b, c, site}));
  EXPECT_EQ(summary.end, RunSummary::End::kFinished);
  EXPECT_EQ(summary.found, 4);
  EXPECT_EQ(InterfaceOf(summary).alreadyDone, 1);
  EXPECT_EQ(InterfaceOf(summary).sent, 3);
  EXPECT_EQ(InterfaceOf(summary).accepted, 3);
  EXPECT_EQ(InterfaceOf(summary).failed, 0);
  EXPECT_EQ(InterfaceOf(summary).quotaLeft, 7);
}

TEST_F(PushEngineTest, SecondRunCountsOnAndTakesTheQuotaFromItsStillEmptyAnswer) {
  StandInInterface& standIn = StandIn();
  PushEngine& engine = Engine(standIn.Endpoint());
  Push();
  ASSERT_EQ(engine.SuccessCount(), 4);
  ASSERT_EQ(engine.RemainingQuota(), 6);
  m_front.ClearEvents();

  const RunSummary second = Push();

  std::vector<std::string> expected = {"phase crawling", "phase walking", "found 4"};
  int success = 4;
  for (const std::string& url : {Page("a.html"), Page("b.html"), Page("c.html"), Site()}) {
    expected.push_back("progress " + std::to_string(++success) + "/4");
    expected.push_back("success " + std::to_string(success));
    expected.push_back("quota 0");
    expected.push_back(Activity(url, kDoneToday));
  }
  expected.push_back("phase ended");
  EXPECT_EQ(m_front.Events(), expected);
  EXPECT_EQ(standIn.RequestCount(), 4u) << "the second run sends nothing";
  EXPECT_EQ(engine.SuccessCount(), 8);
  EXPECT_EQ(engine.PushCount(), 4);
  EXPECT_EQ(engine.RemainingQuota(), 0);
  EXPECT_EQ(InterfaceOf(second).alreadyDone, 4);
  EXPECT_EQ(InterfaceOf(second).sent, 0);
}

TEST_F(PushEngineTest, GivenListReplacesTheCrawlWithoutTheSiteAddress) {
  StandInInterface& standIn = StandIn();
  PushEngine& engine =
      Engine(standIn.Endpoint(), text::TextList{Page("x.html"), Page("y.html"), Page("x.html")});
  const RunSummary summary = Push();

  EXPECT_EQ(m_site.RequestCount(), 0u) << "nothing is crawled";
  EXPECT_EQ(engine.UrlList(), (text::TextList{Page("x.html"), Page("y.html")}));
  EXPECT_EQ(InterfaceOf(summary).accepted, 2);
  const std::vector<std::string> events = m_front.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "phase walking") << "no crawl";
  EXPECT_EQ(events[1], "found 2");
}

// A plan handed over gives its list to the run instead of a copy, and the
// run walks it exactly as the copy; the rest of the plan stays for the caller.
TEST_F(PushEngineTest, HandedOverPlanGivesItsListAndKeepsTheRest) {
  StandInInterface& standIn = StandIn();
  const text::TextList given = {Page("x.html"), Page("skip/1"), Page("y.html"), Page("x.html")};
  PushEngine& engine = Engine(standIn.Endpoint(), RunPlan{.source = ListSource{given},
                                                          .excludePatterns = {"/SKIP/"},
                                                          .targets = {InterfaceChannel::Make(2)}});
  RunPlan kept = m_plan;
  const RunSummary copied = Push();
  EXPECT_EQ(std::get<ListSource>(m_plan.source).urls, given) << "a plan lent is left alone";

  const RunSummary handed = engine.PushRun(m_front, std::move(kept), m_front);
  EXPECT_TRUE(std::get<ListSource>(kept.source).urls.empty());
  EXPECT_EQ(kept.excludePatterns, text::TextList{"/SKIP/"});
  EXPECT_EQ(kept.targets.at(0)->LargestBatch(), 2);
  EXPECT_EQ(engine.UrlList(), (text::TextList{Page("x.html"), Page("y.html")}));
  for (const RunSummary* summary : {&copied, &handed}) {
    EXPECT_EQ(summary->found, 2);
    EXPECT_EQ(summary->excluded, 1);
  }
  EXPECT_EQ(InterfaceOf(copied).accepted, 2);
  EXPECT_EQ(InterfaceOf(handed).alreadyDone, 2) << "the second run walks the same list";
}

struct QuotaCase {
  const char* name;
  Response answer;  // to the one submission before a URL that today's log holds
  bool accepted;
  std::int32_t quota;  // RemainingQuota after the skipped URL
};
void PrintTo(const QuotaCase& c, std::ostream* os) { *os << c.name; }

class RemainingQuotaTest : public PushEngineTest, public testing::WithParamInterface<QuotaCase> {};

TEST_P(RemainingQuotaTest, FollowsTheRunsLastAnswer) {
  const QuotaCase& c = GetParam();
  SeedPushLog("\r\n>http://s/done<");
  StandInInterface& interface = Scripted({c.answer});
  PushEngine& engine = Engine(interface.Endpoint(), text::TextList{"http://s/x", "http://s/done"});

  const RunSummary summary = Push();

  EXPECT_EQ(InterfaceOf(summary).accepted, c.accepted ? 1 : 0);
  EXPECT_EQ(InterfaceOf(summary).failed, c.accepted ? 0 : 1);
  EXPECT_EQ(engine.RemainingQuota(), c.quota);
  const std::vector<std::string> events = m_front.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], "quota " + std::to_string(c.quota));
  EXPECT_EQ(events[events.size() - 2], Activity("http://s/done", kDoneToday));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RemainingQuotaTest,
    testing::Values(
        QuotaCase{"AcceptedFractionTruncates", Json("{\"remain\":12.9,\"success\":1}"), true, 12},
        QuotaCase{"NegativeTruncatesTowardZero", Json("{\"remain\":-3.7,\"success\":1}"), true, -3},
        QuotaCase{"RejectedKeepsItsRemain",
                  Json("{\"remain\":5,\"success\":0,\"not_same_site\":[\"http://s/x\"]}"), false,
                  5},
        QuotaCase{"ErrorFormHasNoRemain",
                  Response::WithStatus(400, "{\"error\":400,\"message\":\"over quota\"}"), false,
                  0},
        QuotaCase{"NoAnswer", Response::Close(), false, 0}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return info.param.name; });

TEST_F(PushEngineTest, SiteAndTokenAreReadAgainForEverySubmission) {
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  Engine(interface.Endpoint(), text::TextList{"http://s/1", "http://s/2"});
  m_front.onActivity = [this](const std::string& message) {
    if (message.ends_with(kAccepted)) {
      m_front.site = "http://t/";
      m_front.token = "new";
    }
  };
  Push();

  const std::vector<RecordedRequest> requests = interface.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Query(), "site=" + Site() + "&token=tok");
  EXPECT_EQ(requests[1].Query(), "site=http://t/&token=new");
  EXPECT_EQ(requests[1].body, "http://s/2");
}

struct LogFailureCase {
  const char* name;
  Persistence persistence;
  std::size_t requests;
  int failures;                       // accepted URLs the file lacks
  std::vector<std::string> activity;  // the run's activity messages; "FAILURE": the file's entry
};
void PrintTo(const LogFailureCase& c, std::ostream* os) { *os << c.name; }

class LogFailureTest : public PushEngineTest, public testing::WithParamInterface<LogFailureCase> {};

// The window sends on, the file's trouble told once. A run that stops
// sending finds the trouble when it claims its first URL, before it spends
// any quota on what it could not remember.
TEST_P(LogFailureTest, IsNamedOnceAndEndsTheSendingWhenAsked) {
  const LogFailureCase& c = GetParam();
  PushLog unwritable(m_temp.Path() / "missing-folder", m_clock);
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  PushEngine engine(unwritable, m_clock, ChineseDesignators(),
                    {.submitEndpoint = interface.Endpoint()});
  const RunPlan plan{.source = ListSource{{"http://s/1", "http://s/2", "http://s/3"}},
                     .persistence = c.persistence};

  const RunSummary summary = engine.PushRun(m_front, plan, m_front);

  const std::string failure = "推送成功日志写入失败：" + unwritable.FileName().string();
  std::vector<std::string> expected;
  for (const std::string& message : c.activity) {
    expected.push_back(message == "FAILURE" ? failure : message);
  }
  EXPECT_EQ(ActivityMessages(m_front.Events()), expected) << "the failure is told once per run";
  EXPECT_EQ(interface.RequestCount(), c.requests);
  EXPECT_EQ(InterfaceOf(summary).ledgerFailures, c.failures);
  EXPECT_EQ(InterfaceOf(summary).unwritten, c.failures);
  EXPECT_NE(InterfaceOf(summary).ledgerProblem.find("missing-folder"), std::string::npos)
      << InterfaceOf(summary).ledgerProblem;
  if (c.failures > 0) {
    EXPECT_TRUE(unwritable.Holds("http://s/1")) << "kept in memory: skipped for the program's life";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Policies, LogFailureTest,
    testing::Values(LogFailureCase{"WindowKeepsSending",
                                   Persistence::kKeepSending,
                                   3,
                                   3,
                                   {"http://s/1" + kStartPush, "http://s/1" + kAccepted, "FAILURE",
                                    "http://s/2" + kStartPush, "http://s/2" + kAccepted,
                                    "http://s/3" + kStartPush, "http://s/3" + kAccepted}},
                    LogFailureCase{"CommandLineStopsSending",
                                   Persistence::kStopSending,
                                   0,
                                   0,
                                   {"FAILURE", "推送成功日志无法写入，其余3条未推送"}}),
    [](const testing::TestParamInfo<LogFailureCase>& info) { return info.param.name; });

#ifndef _WIN32
// The disk fills after the claims were made: what was accepted but could not
// be written is tried once more at the end, and what is still not written is
// said with its count (the command line then exits with 1).
TEST_F(PushEngineTest, AcceptedUrlsStillUnwrittenAtTheEndAreCountedAndSaid) {
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  text::TextList urls;
  for (int i = 0; i < 10; ++i) urls.push_back("http://s/" + std::to_string(i));
  Engine(interface.Endpoint(),
         RunPlan{.source = ListSource{urls}, .persistence = Persistence::kStopSending});
  // A file that may not grow past 100 bytes stands in for a full disk: the
  // small claims file fits, the seventh entry of the log does not.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit tiny = before;
  tiny.rlim_cur = 100;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const RunSummary summary = Push();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);

  const TargetSummary& target = InterfaceOf(summary);
  EXPECT_EQ(target.accepted, 8);
  EXPECT_EQ(target.unwritten, 1);
  EXPECT_EQ(target.stopped, StopReason::kLedgerUnwritable);
  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "1条已推送成功的链接未能写入推送成功日志，下次运行会再次推送");
  EXPECT_EQ(interface.RequestCount(), 8u) << "nothing sent after the entry that failed";
}
#endif

TEST_F(PushEngineTest, DepthBeyondTheLimitIsCrawledToTheLimitAndSaid) {
  m_front.depth = "99999999999";
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  Engine(interface.Endpoint());

  Push();

  const std::vector<std::string> messages = ActivityMessages(m_front.Events());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "页面爬取深度最多为1000级，本次按1000级爬取");
  EXPECT_EQ(m_site.RequestCount(), 5u) << "each of the site's five addresses once";
}

TEST_F(PushEngineTest, UnreadableLogIsToldOnceAndTheRunGoesOn) {
  std::filesystem::create_directory(m_log.FileName());
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  Engine(interface.Endpoint(), text::TextList{"http://s/1"});

  const std::vector<std::string> loaded = ActivityMessages(m_front.Events());
  ASSERT_EQ(loaded.size(), 1u) << "one entry at load";
  EXPECT_TRUE(loaded[0].starts_with("推送成功日志读取失败：")) << loaded[0];
  EXPECT_NE(loaded[0].find(m_log.FileName().filename().string()), std::string::npos) << loaded[0];

  const RunSummary summary = Push();
  EXPECT_EQ(InterfaceOf(summary).accepted, 1) << "the run goes on with what could be read";
}

TEST_F(PushEngineTest, StopDuringASubmissionEndsTheRunAndKeepsTheLogWhole) {
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}"), Response::Stall()});
  PushEngine& engine =
      Engine(interface.Endpoint(), text::TextList{"http://s/1", "http://s/2", "http://s/3"});
  std::stop_source stop;
  RunSummary summary;
  std::thread run([&] { summary = Push(stop.get_token()); });
  ASSERT_TRUE(interface.WaitForRequests(2, milliseconds(5000)));
  EXPECT_TRUE(engine.IsRunning());
  EXPECT_FALSE(engine.ClearData(m_front)) << "refused during a run";
  stop.request_stop();
  run.join();

  EXPECT_EQ(summary.end, RunSummary::End::kStopped);
  EXPECT_EQ(interface.RequestCount(), 2u) << "no submission after the stop";
  EXPECT_EQ(InterfaceOf(summary).accepted, 1);
  EXPECT_EQ(InterfaceOf(summary).failed, 1) << "the aborted submission is not counted as accepted";
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), "\r\n>http://s/1<");
  EXPECT_EQ(m_front.Events().back(), "phase ended");
  EXPECT_FALSE(engine.IsRunning());
}

// The answer on its way when the stop comes may say "accepted": it is waited
// for (a few seconds at most), and what it accepts is logged.
TEST_F(PushEngineTest, StopWhileAnAnswerIsOnItsWayKeepsWhatItAccepts) {
  std::stop_source stop;
  demo::StandInSettings settings;
  settings.script = {Json("{\"remain\":3,\"success\":1}")};
  settings.onRequest = [&](int) {
    stop.request_stop();
    std::this_thread::sleep_for(milliseconds(300));
  };
  auto standIn = StandInInterface::Start(settings);
  ASSERT_TRUE(standIn);
  Engine(standIn.Value()->Endpoint(), text::TextList{"http://s/1", "http://s/2"});
  const RunSummary summary = Push(stop.get_token());

  EXPECT_EQ(summary.end, RunSummary::End::kStopped);
  EXPECT_EQ(standIn.Value()->RequestCount(), 1u);
  EXPECT_EQ(InterfaceOf(summary).accepted, 1);
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), "\r\n>http://s/1<");
}

TEST_F(PushEngineTest, StopDuringTheCrawlSubmitsNothing) {
  m_site.Route("/", [](const RecordedRequest&) { return Response::Stall(); });
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  Engine(interface.Endpoint());
  std::stop_source stop;
  RunSummary summary;
  std::thread run([&] { summary = Push(stop.get_token()); });
  ASSERT_TRUE(m_site.WaitForRequests(1, milliseconds(5000)));
  stop.request_stop();
  run.join();

  EXPECT_EQ(summary.end, RunSummary::End::kStopped);
  EXPECT_EQ(interface.RequestCount(), 0u);
  const std::vector<std::string> events = m_front.Events();
  EXPECT_EQ(events[events.size() - 2], "found 1") << "the site address alone";
  EXPECT_EQ(events.back(), "phase ended");
}

TEST_F(PushEngineTest, ClearDataResetsCountersAndLabelsButNotTodaysLog) {
  StandInInterface& standIn = StandIn();
  PushEngine& engine = Engine(standIn.Endpoint());
  Push();
  const std::string logBytes = ReadFileBytes(m_log.FileName());
  m_front.ClearEvents();

  EXPECT_TRUE(engine.ClearData(m_front));

  EXPECT_EQ(m_front.Events(), (std::vector<std::string>{"found 0", "progress 0/0", "success 0",
                                                        "push 0", "quota 0"}));
  EXPECT_EQ(engine.SuccessCount(), 0);
  EXPECT_EQ(engine.PushCount(), 0);
  EXPECT_EQ(engine.RemainingQuota(), 0);
  EXPECT_EQ(ReadFileBytes(m_log.FileName()), logBytes);
  const RunSummary next = Push();
  EXPECT_EQ(InterfaceOf(next).alreadyDone, 4) << "today's log still counts";
  EXPECT_EQ(engine.SuccessCount(), 4);
}

struct DepthCase {
  const char* name;
  const char* depth;  // UTF-8
  std::size_t fetches;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DepthTextTest : public PushEngineTest, public testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTextTest, IsReadByTheIntegerRule) {
  m_front.depth = text::Utf8ToAnsi(GetParam().depth);
  StandInInterface& interface = Scripted({Json("{\"remain\":3,\"success\":1}")});
  Engine(interface.Endpoint());
  Push();
  EXPECT_EQ(m_site.RequestCount(), GetParam().fetches);
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTextTest,
                         testing::Values(DepthCase{"One", "1", 1}, DepthCase{"Two", "2", 2},
                                         DepthCase{"FullWidth", "２", 2},
                                         DepthCase{"LeadingBlanks", "  2", 2},
                                         DepthCase{"NotANumber", "abc", 1},
                                         DepthCase{"Empty", "", 1}, DepthCase{"Negative", "-3", 1}),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                           return info.param.name;
                         });

TEST_F(PushEngineTest, ExclusionsLeaveAddressesOutOfTheCrawledList) {
  StandInInterface& standIn = StandIn();
  PushEngine& engine =
      Engine(standIn.Endpoint(), RunPlan{.excludePatterns = {"b\\.html$", "C\\.HTML"}});

  const RunSummary summary = Push();

  const std::string a = Page("a.html"), site = Site();
  EXPECT_EQ(engine.UrlList(), (text::TextList{a, site}));
  EXPECT_EQ(standIn.AcceptedUrls(), (std::vector<std::string>{a, site}));
  EXPECT_EQ(summary.found, 2);
  EXPECT_EQ(summary.excluded, 2);
  EXPECT_EQ(InterfaceOf(summary).accepted, 2);
  const std::vector<std::string> events = m_front.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2], "found 2") << "the label counts the list after exclusion";
  EXPECT_NE(std::find(events.begin(), events.end(), "progress 2/2"), events.end());
}

TEST_F(PushEngineTest, ExclusionsApplyToAGivenListToo) {
  StandInInterface& standIn = StandIn();
  Engine(standIn.Endpoint(), RunPlan{.source = ListSource{{Page("x"), Page("skip/1"), Page("y")}},
                                     .excludePatterns = {"/skip/"}});
  const RunSummary summary = Push();
  EXPECT_EQ(standIn.AcceptedUrls(), (std::vector<std::string>{Page("x"), Page("y")}));
  EXPECT_EQ(summary.found, 2);
  EXPECT_EQ(summary.excluded, 1);
}

}  // namespace
}  // namespace corvanel::app::testing_run
