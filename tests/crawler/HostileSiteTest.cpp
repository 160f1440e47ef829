#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "CrawlTestSupport.h"
#include "LimitedChild.h"
#include "crawler/CrawlSite.h"
#include "crawler/PageLinks.h"
#include "loopback/LoopbackServer.h"

// A site written to hurt the crawler: pages too large, pages that never end,
// a depth typed too deep. Each crawl ends on its own and says why.
namespace corvanel::crawler::testing {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Pair;
using namespace std::chrono_literals;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::string_view kLinkPattern = "<a href=\"/p.html\">x</a>\n";

class ProblemObserver final : public CrawlObserver {
 public:
  void OnPageFetched(std::string_view, int, std::size_t) override {}
  void OnListGrown(std::size_t) override {}
  void OnPageProblem(std::string_view pageUrl, std::string_view problem) override {
    problems.emplace_back(std::string(pageUrl), std::string(problem));
  }
  std::vector<std::pair<std::string, std::string>> problems;
};

Response GigabytePage() {
  Response response;
  response.headerLines = {"Content-Type: text/html"};
  response.generatedBodyBytes = kGiB;
  response.generatedPattern = std::string(kLinkPattern);
  return response;
}

TEST(HostileSiteTest, HugePageIsReadUpToTheLimitAndItsLinksKept) {
  LoopbackServer server;
  server.Route("/", [](const RecordedRequest&) { return GigabytePage(); });
  server.Route("/p.html", [](const RecordedRequest&) { return Response::Ok("end"); });
  const std::string site = "http://" + SiteHost(server) + "/";
  ProblemObserver observer;
  const text::TextList urls =
      Crawl(Crawler::kCrawlSite, site, 2, {.observer = &observer, .maxPageBytes = 1 << 20});
  EXPECT_THAT(urls, ::testing::ElementsAre("http://" + SiteHost(server) + "/p.html"));
  EXPECT_THAT(observer.problems, Contains(Pair(site, HasSubstr("size limit"))));
}

TEST(HostileSiteTest, TricklingPageFailsAndTheCrawlGoesOn) {
  LoopbackServer server;
  const std::string host = SiteHost(server);
  server.Route("/", [](const RecordedRequest&) {
    return Response::Ok("<a href=\"/slow.html\">s</a><a href=\"/ok.html\">o</a>");
  });
  server.Route("/slow.html", [](const RecordedRequest&) {
    Response response;
    response.generatedBodyBytes = 1 << 20;
    response.generatedPattern = std::string(kLinkPattern);
    response.trickleBytes = 40;
    response.tricklePause = 200ms;
    return response;
  });
  server.Route("/ok.html",
               [](const RecordedRequest&) { return Response::Ok("<a href=\"/deep.html\">d</a>"); });
  server.Route("/deep.html", [](const RecordedRequest&) { return Response::Ok(""); });

  ProblemObserver observer;
  const auto start = std::chrono::steady_clock::now();
  const text::TextList urls = Crawl(Crawler::kCrawlSite, "http://" + host + "/", 3,
                                    {.observer = &observer, .pageTimeLimitSeconds = 1});
  EXPECT_LE(std::chrono::steady_clock::now() - start, 2500ms);
  EXPECT_THAT(
      urls, ::testing::ElementsAre("http://" + host + "/slow.html", "http://" + host + "/deep.html",
                                   "http://" + host + "/ok.html"));
  EXPECT_THAT(observer.problems,
              Contains(Pair("http://" + host + "/slow.html", HasSubstr("time limit"))));
}

TEST(HostileSiteTest, DepthBeyondTheMaximumCostsNoMoreThanTheMaximum) {
  LoopbackServer server;
  const std::string host = SiteHost(server);
  // "/a.html" links to itself first: the plain method descends into it once
  // per level, so without a bound the depth typed would decide the cost.
  server.SetDefaultHandler([](const RecordedRequest&) {
    return Response::Ok("<a href=\"/a.html\">a</a><a href=\"/b.html\">b</a>");
  });
  const std::string site = "http://" + host;
  const text::TextList deepest = Crawl(Crawler::kCrawlSite, site, kMaxDepth);
  EXPECT_EQ(server.RequestCount(), 3u);  // the site, a and b, once each
  EXPECT_EQ(Crawl(Crawler::kCrawlSite, site, INT_MAX), deepest);
  EXPECT_EQ(server.RequestCount(), 6u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A 1 GB page under an address-space limit far below it: the fetch keeps
// to the page limit, so the child neither aborts nor runs out.
TEST(HostileSiteMemoryTest, GigabytePageFitsUnderAnAddressSpaceLimit) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps more than any such limit";
  if (const std::string why = LimitedChildUnavailable(); !why.empty()) GTEST_SKIP() << why;
  LoopbackServer server;
  server.Route("/", [](const RecordedRequest&) { return GigabytePage(); });
  const std::string site = "http://" + SiteHost(server) + "/";

  const ChildEnd child = RunUnderAddressSpaceLimit(std::uint64_t{640} << 20, [&] {
    web::TransportSettings transport;
    transport.limits = {.maxBodyBytes = kDefaultMaxPageBytes,
                        .overflow = web::BodyOverflow::kTruncate,
                        .totalSeconds = kDefaultPageTimeLimitSeconds};
    const PageLinks page = FetchPageLinks(site, site, transport, {});
    return page.status == 200 && page.truncated && !page.accepted.empty() ? 0 : 1;
  });
  ASSERT_TRUE(child.exited) << "the child did not start, or ended on signal " << child.code;
  EXPECT_EQ(child.code, 0);
}

}  // namespace
}  // namespace corvanel::crawler::testing
