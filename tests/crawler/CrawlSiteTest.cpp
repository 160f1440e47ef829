#include "crawler/CrawlSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "CrawlTestSupport.h"
#include "common/LoopbackHttps.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"

namespace corvanel::crawler::testing {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using namespace std::chrono_literals;

std::string PageWithLinks(const std::vector<std::string>& links) {
  std::string body = "<html><body>\n";
  for (const std::string& link : links) body += "<a href=\"" + link + "\">x</a>\n";
  return body + "</body></html>\n";
}

std::vector<std::string> WithHost(const std::vector<std::string>& patterns, std::string_view host) {
  std::vector<std::string> out;
  for (const std::string& pattern : patterns) out.push_back(testing::WithHost(pattern, host));
  return out;
}

// Links on the first page of the site "http://{host}{sitePath}", crawled with depth 1.
struct FirstPageCase {
  const char* name;
  std::string sitePath;
  std::vector<std::string> links;
  std::vector<std::string> expected;
};

void PrintTo(const FirstPageCase& c, std::ostream* os) { *os << c.name; }

class FirstPageTest : public ::testing::TestWithParam<FirstPageCase> {};

TEST_P(FirstPageTest, AcceptsJoinsAndRepairsLinks) {
  LoopbackServer server;
  const std::string host = SiteHost(server);
  const std::string page = PageWithLinks(WithHost(GetParam().links, host));
  server.SetDefaultHandler([&page](const RecordedRequest&) { return Response::Ok(page); });
  const std::string site = "http://" + host + GetParam().sitePath;

  for (Crawler crawler : kBothCrawlers) {
    SCOPED_TRACE(::testing::PrintToString(crawler));
    EXPECT_THAT(Crawl(crawler, site, 1), ElementsAreArray(WithHost(GetParam().expected, host)));
  }
  EXPECT_EQ(server.RequestCount(), 2u);  // one page, once per crawler
}

INSTANTIATE_TEST_SUITE_P(
    Links, FirstPageTest,
    ::testing::Values(
        FirstPageCase{"Trivial", "/", {"", "#", "/", "a"}, {}},
        FirstPageCase{"Foreign", "/", {"https://www.other.org/x"}, {}},
        // A control byte makes a value no page address, before any other test.
        FirstPageCase{"ControlBytesAreNoAddress",
                      "/",
                      {"/a\r\nX-Injected: 1", "/b\tc.html", "/ok.html"},
                      {"http://{host}/ok.html"}},
        FirstPageCase{
            "RootRelativeIsRepaired", "/", {"/news/a.html"}, {"http://{host}/news/a.html"}},
        FirstPageCase{"RelativeIsJoined", "/", {"news/b.html"}, {"http://{host}/news/b.html"}},
        FirstPageCase{
            "Excluded",
            "/",
            {"/css/site.css", "javascript:void(0)", "index.html#top", "tel:123", "/hotel/",
             "/data.json", "/a.js", "/b.png", "/c.jpg", "/d.gif", "/favicon.ico"},
            {}},
        FirstPageCase{"ExclusionsAreCaseSensitive",
                      "/",
                      {"/img/logo.PNG", "/img/photo.jpeg"},
                      {"http://{host}/img/logo.PNG", "http://{host}/img/photo.jpeg"}},
        FirstPageCase{"HttpTwiceIsCutBeforeTheFirst",
                      "/",
                      {"http://{host}/go?u=http://x"},
                      {"http://{host}/"}},
        FirstPageCase{
            "ProtocolRelative", "/", {"//{host}/a.html"}, {"http://{host}//{host}/a.html"}},
        FirstPageCase{"OtherSchemeIsPrefixedNotRepaired",
                      "/",
                      {"https://{host}/a.html"},
                      {"http://{host}/https://{host}/a.html"}},
        FirstPageCase{"TwoByteCharacterBeforeDoubleSlash",
                      "/",
                      // "中" in UTF-8 on the page, in code page 936 in the list.
                      {"http://{host}/\xE4\xB8\xAD//x.html"},
                      {"http://{host}/\xD6\xD0/x.html"}},
        FirstPageCase{"MarkerSwitchesAfterTheFirstAcceptedLink",
                      "/",
                      {"http://{bare}/early.html", "/a.html", "http://{bare}/late.html"},
                      {"http://{bare}/early.html", "http://{host}/a.html"}},
        FirstPageCase{"SiteWithoutTrailingSlash",
                      "",
                      {"/a.html", "a.html"},
                      {"http://{host}/a.html", "http://{host}a.html"}},
        FirstPageCase{"SiteWithPath",
                      "/blog/",
                      {"http://{bare}/blog/early.html", "/about", "http://{host}/other/x.html",
                       "http://{host}/blog/y.html"},
                      {"http://{bare}/blog/early.html", "http://{host}/blog/about",
                       "http://{host}/blog/y.html"}}),
    [](const ::testing::TestParamInfo<FirstPageCase>& info) { return info.param.name; });

TEST(CrawlFetchTest, SendsGetWithTheBrowserLineAndTheCompletedDefaults) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("no links"); });
  const std::string site = server.Url("/");

  for (Crawler crawler : kBothCrawlers) {
    SCOPED_TRACE(::testing::PrintToString(crawler));
    const std::size_t before = server.RequestCount();
    Crawl(crawler, site, 5);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& request = requests.back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/");
    EXPECT_THAT(request.headerLines,
                ElementsAre("Host: 127.0.0.1:" + std::to_string(server.Port()),
                            "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 "
                            "(KHTML, like Gecko) Chrome/78.0.3904.108 Safari/537.36",
                            "Accept: */*", "Referer: " + site, "Accept-Language: zh-cn"));
  }
}

TEST(CrawlFetchTest, ReachesAnHttpsSiteThroughTheTransportSettings) {
  CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS();
  LoopbackServer server(loopback::Scheme::kHttps);
  server.Route("/",
               [](const RecordedRequest&) { return Response::Ok(PageWithLinks({"/a.html"})); });
  server.Route("/a.html",
               [](const RecordedRequest&) { return Response::Ok(PageWithLinks({"/b.html"})); });
  const std::string site = server.Url("/");
  CrawlOptions options;
  options.transport.extraCaFile = server.CaFile();

  EXPECT_THAT(Crawl(Crawler::kCrawlSite, site, 2, options),
              ElementsAre(server.Url("/b.html"), server.Url("/a.html")));
  // Without the authority the certificate check fails and nothing is found.
  EXPECT_THAT(Crawl(Crawler::kCrawlSite, site, 2), IsEmpty());
}

// The fixture site small-site/ at several depths.
struct DepthCase {
  const char* name;
  int depth;
  // Letters for the pages: A a.html, B b.html, C c.html, 1 a1.html, M
  // missing.html, S the site address.
  std::string referenceList;  // every repetition
  std::string pushList;       // what CrawlSite gives: first occurrences
  std::vector<std::string> fetched;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Addresses(std::string_view letters, std::string_view host) {
  std::vector<std::string> out;
  for (char letter : letters) {
    const std::string site = "http://" + std::string(host) + "/";
    switch (letter) {
      case 'S':
        out.push_back(site);
        break;
      case '1':
        out.push_back(site + "a1.html");
        break;
      case 'M':
        out.push_back(site + "missing.html");
        break;
      default:
        out.push_back(site + static_cast<char>(letter - 'A' + 'a') + ".html");
    }
  }
  return out;
}

class SmallSiteTest : public ::testing::Test {
 protected:
  SmallSiteTest() { server.SetDefaultHandler(FixtureSite("small-site", host)); }

  std::vector<std::string> RequestsSince(std::size_t before) const {
    std::vector<std::string> targets;
    const std::vector<RecordedRequest> requests = server.Requests();
    for (std::size_t i = before; i < requests.size(); ++i) targets.push_back(requests[i].target);
    return targets;
  }

  LoopbackServer server;
  const std::string host = SiteHost(server);
  const std::string site = "http://" + host + "/";
};

class SmallSiteDepthTest : public SmallSiteTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(SmallSiteDepthTest, AppendsInDepthFirstOrder) {
  const DepthCase& c = GetParam();

  std::size_t before = server.RequestCount();
  EXPECT_THAT(Crawl(Crawler::kReference, site, c.depth),
              ElementsAreArray(Addresses(c.referenceList, host)));
  EXPECT_THAT(RequestsSince(before), ElementsAreArray(c.fetched));

  for (int concurrency : {1, 4}) {
    SCOPED_TRACE(concurrency);
    before = server.RequestCount();
    EXPECT_THAT(Crawl(Crawler::kCrawlSite, site, c.depth, {.concurrency = concurrency}),
                ElementsAreArray(Addresses(c.pushList, host)));
    EXPECT_THAT(RequestsSince(before), UnorderedElementsAreArray(c.fetched));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, SmallSiteDepthTest,
    ::testing::Values(DepthCase{"Negative", -3, "ABCSM", "ABCSM", {"/"}},
                      DepthCase{"Zero", 0, "ABCSM", "ABCSM", {"/"}},
                      DepthCase{"One", 1, "ABCSM", "ABCSM", {"/"}},
                      // The first link is crawled at depth 1 before it is appended; a.html
                      // drops its first home link, which comes before any accepted link.
                      DepthCase{"Two", 2, "1BSABCSM", "1BSACM", {"/", "/a.html"}},
                      DepthCase{"Three",
                                3,
                                "C1BSABCABCSM",
                                "C1BSAM",
                                {"/", "/a.html", "/a1.html", "/b.html", "/c.html"}}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return info.param.name; });

TEST_F(SmallSiteTest, DeeperCrawlFetchesEachPageOnceAndKeepsTheFirstOccurrences) {
  std::size_t before = server.RequestCount();
  const text::TextList reference = Crawl(Crawler::kReference, site, 5);
  const std::vector<std::string> referenceFetches = RequestsSince(before);
  // The home page links back to itself and is crawled again each time.
  EXPECT_GT(std::count(referenceFetches.begin(), referenceFetches.end(), "/"), 1);
  const std::set<std::string> distinct(referenceFetches.begin(), referenceFetches.end());

  for (int concurrency : {1, 2, 4}) {
    SCOPED_TRACE(concurrency);
    before = server.RequestCount();
    const text::TextList urls = Crawl(Crawler::kCrawlSite, site, 5, {.concurrency = concurrency});
    EXPECT_EQ(PushList(urls, site), PushList(reference, site));
    EXPECT_THAT(RequestsSince(before), UnorderedElementsAreArray(distinct));
  }
}

TEST_F(SmallSiteTest, EntriesAlreadyInTheListCountAsAppended) {
  text::TextList urls{"http://elsewhere/", site + "b.html"};
  CrawlSite(site, urls, 1);
  std::vector<std::string> expected{"http://elsewhere/"};
  for (const std::string& address : Addresses("BACSM", host)) expected.push_back(address);
  EXPECT_THAT(urls, ElementsAreArray(expected));
}

// Records what the crawl reports and on which thread.
class RecordingObserver : public CrawlObserver {
 public:
  void OnPageFetched(std::string_view pageUrl, int status, std::size_t linksHarvested) override {
    threads.insert(std::this_thread::get_id());
    pages.push_back({std::string(pageUrl), status, linksHarvested});
  }
  void OnListGrown(std::size_t listSize) override {
    threads.insert(std::this_thread::get_id());
    sizes.push_back(listSize);
    if (stopAtSize != 0 && listSize >= stopAtSize) stop.request_stop();
  }

  struct Page {
    std::string url;
    int status;
    std::size_t harvested;
    bool operator==(const Page&) const = default;
  };
  std::vector<Page> pages;
  std::vector<std::size_t> sizes;
  std::set<std::thread::id> threads;
  std::size_t stopAtSize = 0;
  std::stop_source stop;
};

TEST_F(SmallSiteTest, ObserverSeesEachPageOnceAndTheListGrowOnTheCrawlThread) {
  RecordingObserver observer;
  const text::TextList urls =
      Crawl(Crawler::kCrawlSite, site, 3, {.concurrency = 4, .observer = &observer});

  const std::vector<RecordingObserver::Page> expectedPages{{site, 200, 6},
                                                           {site + "a.html", 200, 4},
                                                           {site + "a1.html", 200, 1},
                                                           {site + "b.html", 200, 3},
                                                           {site + "c.html", 200, 1}};
  EXPECT_THAT(observer.pages, UnorderedElementsAreArray(expectedPages));
  EXPECT_THAT(observer.sizes, ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(urls.size(), 6u);
  EXPECT_THAT(observer.threads, ElementsAre(std::this_thread::get_id()));
}

TEST_F(SmallSiteTest, StopKeepsWhatWasAppendedSoFar) {
  for (int concurrency : {1, 4}) {
    SCOPED_TRACE(concurrency);
    RecordingObserver observer;
    observer.stopAtSize = 3;
    const text::TextList urls = Crawl(Crawler::kCrawlSite, site, 3,
                                      {.concurrency = concurrency,
                                       .stopToken = observer.stop.get_token(),
                                       .observer = &observer});
    EXPECT_THAT(urls, ElementsAreArray(Addresses("C1B", host)));
  }
}

TEST(CrawlFailureTest, ErrorPagesAreHarvestedAndFailedPagesGiveNothing) {
  LoopbackServer server;
  server.Route("/", [](const RecordedRequest&) {
    return Response::Ok(PageWithLinks({"/dead.html", "/missing.html", "/ok.html"}));
  });
  server.Route("/dead.html", [](const RecordedRequest&) { return Response::Close(); });
  server.Route("/missing.html", [](const RecordedRequest&) {
    return Response::WithStatus(404, PageWithLinks({"/from-404.html"}));
  });
  server.Route("/ok.html",
               [](const RecordedRequest&) { return Response::Ok(PageWithLinks({"/ok2.html"})); });
  const std::string site = server.Url("/");
  const std::vector<std::string> expected{server.Url("/dead.html"), server.Url("/from-404.html"),
                                          server.Url("/missing.html"), server.Url("/ok2.html"),
                                          server.Url("/ok.html")};

  for (Crawler crawler : kBothCrawlers) {
    SCOPED_TRACE(::testing::PrintToString(crawler));
    RecordingObserver observer;
    EXPECT_THAT(Crawl(crawler, site, 4, {.observer = &observer}), ElementsAreArray(expected));
    EXPECT_THAT(
        observer.pages,
        ::testing::IsSupersetOf({RecordingObserver::Page{server.Url("/dead.html"), 0, 0},
                                 RecordingObserver::Page{server.Url("/missing.html"), 404, 1}}));
  }
}

TEST(CrawlFailureTest, UnreachableSiteGivesAnEmptyList) {
  const std::string site =
      "http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort()) + "/";
  for (Crawler crawler : kBothCrawlers) {
    SCOPED_TRACE(::testing::PrintToString(crawler));
    RecordingObserver observer;
    EXPECT_THAT(Crawl(crawler, site, 5, {.observer = &observer}), IsEmpty());
    EXPECT_THAT(observer.pages, ElementsAre(RecordingObserver::Page{site, 0, 0}));
  }
}

TEST(CrawlDecodingTest, PageInCodePage936IsStillReadAsUtf8) {
  LoopbackServer server;
  const std::string host = SiteHost(server);
  const std::string page = loopback::ReadFileBytes(std::filesystem::path(CORVANEL_FIXTURES_DIR) /
                                                   "crawler" / "gbk.html");
  ASSERT_FALSE(page.empty());
  server.SetDefaultHandler([&page](const RecordedRequest&) { return Response::Ok(page); });
  const std::string site = "http://" + host + "/";

  for (Crawler crawler : kBothCrawlers) {
    SCOPED_TRACE(::testing::PrintToString(crawler));
    // Each byte of the two-byte characters is malformed UTF-8 and becomes "?";
    // the ASCII markers and links come through.
    EXPECT_THAT(Crawl(crawler, site, 1),
                ElementsAre("http://" + host + "/????.html", "http://" + host + "/ok.html"));
  }
}

// A site whose every page but the first never answers.
class CancelTest : public ::testing::TestWithParam<int> {
 protected:
  CancelTest() {
    server.Route("/", [](const RecordedRequest&) {
      return Response::Ok(
          PageWithLinks({"/s1.html", "/s2.html", "/s3.html", "/s4.html", "/s5.html", "/s6.html"}));
    });
    server.SetDefaultHandler([](const RecordedRequest&) { return Response::Stall(); });
  }

  LoopbackServer server;
};

TEST_P(CancelTest, StopDuringStalledFetchesReturnsPromptly) {
  std::stop_source stop;
  text::TextList urls;
  auto crawl = std::async(std::launch::async, [&] {
    CrawlSite(server.Url("/"), urls, 5, {},
              {.concurrency = GetParam(), .stopToken = stop.get_token()});
  });
  // The home page and at least one page that will never answer.
  ASSERT_TRUE(server.WaitForRequests(2, 10s));
  stop.request_stop();
  // Without the stop each stalled page would hold the crawl for its 15-second time-out.
  ASSERT_EQ(crawl.wait_for(10s), std::future_status::ready);
  EXPECT_THAT(urls, IsEmpty());  // the first descent never completed
}

TEST_P(CancelTest, StopBeforeTheStartSendsNothing) {
  std::stop_source stop;
  stop.request_stop();
  text::TextList urls;
  CrawlSite(server.Url("/"), urls, 5, {},
            {.concurrency = GetParam(), .stopToken = stop.get_token()});
  EXPECT_THAT(urls, IsEmpty());
  EXPECT_EQ(server.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Concurrency, CancelTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Connections" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace corvanel::crawler::testing
