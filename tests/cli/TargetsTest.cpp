#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "demo/StandInBing.h"
#include "demo/StandInIndexNow.h"

// One crawl pushed to every target at once, each skipping what its own daily
// file holds.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;
using loopback::RecordedRequest;
using loopback::Response;

constexpr const char* kIndexNowKey = "k3y-0123456789";
constexpr const char* kBingKey = "b1ng-k3y";

class TargetsTest : public CliTest {
 protected:
  TargetsTest() {
    m_site.Route("/", [](const RecordedRequest&) {
      return Response::Ok(
          "<a href=\"/a.html\">a</a><a href=\"/b.html\">b</a><a href=\"/c.html\">c</a>");
    });
    for (const char* page : {"/a.html", "/b.html", "/c.html"}) {
      m_site.Route(page, [](const RecordedRequest&) { return Response::Ok("<p>page</p>"); });
    }
    StandIn();
    m_indexNow = std::move(demo::StandInIndexNow::Start({.key = kIndexNowKey}).Value());
    m_bing = std::move(demo::StandInBing::Start({.key = kBingKey}).Value());
  }

  std::string Site() const { return m_site.Origin() + "/"; }
  std::string Page(const char* name) const { return m_site.Url(std::string("/") + name); }
  std::filesystem::path Ledger(const char* suffix) const {
    return m_programDir.Path() / std::filesystem::u8path(std::string("2024-03-01") + suffix);
  }
  std::string Entries(std::initializer_list<std::string> urls) const {
    std::string bytes;
    for (const std::string& url : urls) bytes += "\r\n>" + url + "<";
    return bytes;
  }
  Outcome PushToAll() {
    return RunCli({"push", "--site", Site(), "--depth", "4", "--endpoint", m_standIn->Endpoint(),
                   "--token", kToken, "--fast", "10", "--indexnow-key", kIndexNowKey,
                   "--indexnow-endpoint", m_indexNow->Endpoint(), "--bing-key", kBingKey,
                   "--bing-endpoint", m_bing->Endpoint()});
  }
  std::map<std::string, int> PageFetches() const {
    std::map<std::string, int> fetches;
    for (const RecordedRequest& request : m_site.Requests()) ++fetches[request.Path()];
    return fetches;
  }

  loopback::LoopbackServer m_site;
  std::unique_ptr<demo::StandInIndexNow> m_indexNow;
  std::unique_ptr<demo::StandInBing> m_bing;
};

TEST_F(TargetsTest, OneCrawlGoesToFourTargetsEachSkippingWhatItsOwnFileHolds) {
  const std::string a = Page("a.html"), b = Page("b.html"), c = Page("c.html"), site = Site();
  // Earlier today the fast channel took a, IndexNow b and Bing c.
  loopback::WriteFileBytes(Ledger("快速收录推送成功日志.txt"), Entries({a}));
  loopback::WriteFileBytes(Ledger("IndexNow推送成功日志.txt"), Entries({b}));
  loopback::WriteFileBytes(Ledger("Bing推送成功日志.txt"), Entries({c}));

  const Outcome first = PushToAll();

  EXPECT_EQ(first.code, kExitOk) << first.err;
  EXPECT_EQ(PageFetches(),
            (std::map<std::string, int>{{"/", 1}, {"/a.html", 1}, {"/b.html", 1}, {"/c.html", 1}}))
      << "one crawl, never one per target";
  EXPECT_EQ(m_standIn->AcceptedUrls(), (std::vector<std::string>{a, b, c, site}));
  EXPECT_EQ(m_standIn->AcceptedFastUrls(), (std::vector<std::string>{b, c, site}));
  EXPECT_EQ(m_indexNow->AcceptedUrls(), (std::vector<std::string>{a, c, site}));
  EXPECT_EQ(m_bing->AcceptedUrls(), (std::vector<std::string>{a, b, site}));
  EXPECT_EQ(PushLogBytes(), Entries({a, b, c, site}));
  EXPECT_EQ(loopback::ReadFileBytes(Ledger("快速收录推送成功日志.txt")), Entries({a, b, c, site}));
  EXPECT_EQ(loopback::ReadFileBytes(Ledger("IndexNow推送成功日志.txt")), Entries({b, a, c, site}));
  EXPECT_EQ(loopback::ReadFileBytes(Ledger("Bing推送成功日志.txt")), Entries({c, a, b, site}));
  EXPECT_EQ(Lines(first.err),
            (std::vector<std::string>{
                "found 4, sent 4, accepted 4, already done today 0, failed 0, quota left 6",
                "fast channel: sent 3, accepted 3, already done today 1, failed 0, quota left 7",
                "IndexNow: sent 3 in 1 request, accepted 3, already done today 1, failed 0",
                "Bing: sent 3 in 1 request, accepted 3, already done today 1, failed 0, quota left "
                "97"}));

  // The same day again: every target has every URL; nothing is sent anywhere.
  const std::size_t interfaceRequests = m_standIn->RequestCount();
  const Outcome second = PushToAll();
  EXPECT_EQ(second.code, kExitOk) << second.err;
  EXPECT_EQ(m_standIn->RequestCount(), interfaceRequests);
  EXPECT_EQ(m_indexNow->RequestCount(), 1u);
  EXPECT_EQ(m_bing->RequestCount(), 2u) << "its quota is read only when there is something to send";
  EXPECT_EQ(Lines(second.err)[3],
            "Bing: sent 0 in 0 requests, accepted 0, already done today 4, failed 0, quota left "
            "unknown");
}

TEST_F(TargetsTest, ExitCodeIsOneWhenAnyTargetFailed) {
  // Only Bing refuses: the other targets took every URL.
  m_bing = std::move(demo::StandInBing::Start({.key = "another-key"}).Value());
  const Outcome outcome = PushToAll();
  EXPECT_EQ(outcome.code, kExitFailed);
  EXPECT_EQ(Lines(outcome.err).back(),
            "Bing sending stopped: the key was refused (error 3: ERROR!!! InvalidApiKey); check "
            "--bing-key or --bing-key-file (the key the search engine issued)");
  EXPECT_EQ(outcome.out.find(kBingKey), std::string::npos);
  EXPECT_EQ(outcome.err.find(kBingKey), std::string::npos);
}

TEST_F(TargetsTest, OnATerminalTheStatusLineFollowsEachTargetAndKnowsWhatItWasNotTold) {
  // An interface that never tells what is left: its quota is unknown, not 0.
  Scripted({Response::Ok("{\"success\":1}", "application/json")});
  m_environment.errIsTerminal = true;
  m_stdin.str(Page("a.html") + "\n" + Page("b.html") + "\n" + Page("c.html") + "\n");
  const Outcome outcome = RunCli({"push", "--site", Site(), "--urls", "-", "--endpoint",
                                  m_standIn->Endpoint(), "--token", kToken, "--indexnow-key",
                                  kIndexNowKey, "--indexnow-endpoint", m_indexNow->Endpoint(),
                                  "--bing-key", kBingKey, "--bing-endpoint", m_bing->Endpoint()});
  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  for (const char* status :
       {"pushing: 0/3 done, 0 sent, quota left unknown",
        "pushing: 3/3 done, 3 sent, quota left unknown", "pushing to IndexNow: 3/3 done, 3 sent",
        "pushing to Bing: 3/3 done, 3 sent, quota left 97"}) {
    EXPECT_NE(outcome.err.find(std::string("\r\x1b[K") + status), std::string::npos)
        << status << " in " << outcome.err;
  }
  EXPECT_EQ(outcome.err.find("quota left 0"), std::string::npos) << outcome.err;
}

// -v: one line for each request the run makes, with its answer and its
// time, whatever it went to; no token or key in any of them.
TEST_F(TargetsTest, VerboseSaysEveryRequestWithItsAnswerAndTimeAndNoSecret) {
  m_site.Route("/sitemap.xml", [this](const RecordedRequest&) {
    return Response::Ok("<urlset><url><loc>" + Page("a.html") + "</loc></url></urlset>",
                        "application/xml");
  });
  const std::string site = Site(), endpoint = m_standIn->Endpoint();
  // The whole site, one page at a time: the pages' lines in the crawl's order.
  const Outcome outcome = RunCli({"push", "-v", "--connections=1", "--site", site, "--endpoint",
                                  endpoint, "--token", kToken, "--fast", "10", "--indexnow-key",
                                  kIndexNowKey, "--indexnow-endpoint", m_indexNow->Endpoint(),
                                  "--bing-key", kBingKey, "--bing-endpoint", m_bing->Endpoint()});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  const Outcome sitemap = RunCli({"crawl", "--verbose", "--sitemap", Page("sitemap.xml")});
  ASSERT_EQ(sitemap.code, kExitOk) << sitemap.err;

  std::vector<std::string> requests;
  const std::regex line(R"(request: (GET|POST) (\S+) \((HTTP \d+|[a-z :-]+), \d+ ms\))");
  for (const std::string& text : Lines(outcome.err + sitemap.err)) {
    std::smatch parts;
    if (text.starts_with("request: ")) {
      ASSERT_TRUE(std::regex_match(text, parts, line)) << text;
      requests.push_back(parts[1].str() + " " + parts[2].str() + " " + parts[3].str());
    }
  }
  const std::string submission = endpoint + "?site=" + site + "&token=***";
  const std::string bing = m_bing->Endpoint();
  EXPECT_EQ(requests,
            (std::vector<std::string>{
                "GET " + site + "robots.txt HTTP 404", "GET " + site + " HTTP 200",
                "GET " + Page("a.html") + " HTTP 200", "GET " + Page("b.html") + " HTTP 200",
                "GET " + Page("c.html") + " HTTP 200", "POST " + submission + " HTTP 200",
                "POST " + submission + " HTTP 200", "POST " + submission + " HTTP 200",
                "POST " + submission + " HTTP 200", "POST " + submission + "&type=daily HTTP 200",
                "POST " + submission + "&type=daily HTTP 200",
                "POST " + submission + "&type=daily HTTP 200",
                "POST " + submission + "&type=daily HTTP 200",
                "POST " + m_indexNow->Endpoint() + " HTTP 200",
                "GET " + bing + "GetUrlSubmissionQuota?siteUrl=" + site + "&apikey=*** HTTP 200",
                "POST " + bing + "SubmitUrlbatch?apikey=*** HTTP 200",
                "GET " + Page("sitemap.xml") + " HTTP 200"}))
      << outcome.err;
  for (const char* secret : {kToken, kIndexNowKey, kBingKey}) {
    EXPECT_EQ((outcome.out + outcome.err).find(secret), std::string::npos) << secret;
  }

  // Without -v, not one.
  const Outcome plain = RunCli({"crawl", "--sitemap", Page("sitemap.xml")});
  EXPECT_EQ(plain.err.find("request: "), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace corvanel::cli
