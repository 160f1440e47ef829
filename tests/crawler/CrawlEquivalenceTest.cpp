// CrawlSite against the plain method on generated sites: the same list once
// repetitions are removed, and each distinct page fetched exactly once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CrawlTestSupport.h"
#include "crawler/CrawlSite.h"
#include "crawler/reference/GeneratedSite.h"
#include "loopback/LoopbackServer.h"

namespace corvanel::crawler::testing {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using ::testing::UnorderedElementsAreArray;

struct SiteCase {
  const char* name;
  bool wwwHost;  // www.example.com.localhost, else 127.0.0.1
  SiteShape shape;
  int maxDepth;
};

void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.name; }

class CrawlEquivalenceTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(CrawlEquivalenceTest, SameListAndOneFetchPerDistinctPage) {
  LoopbackServer server;
  const std::string host =
      GetParam().wwwHost ? SiteHost(server) : "127.0.0.1:" + std::to_string(server.Port());
  const GeneratedSite site(host, GetParam().shape);
  server.SetDefaultHandler(ServeGenerated(site));

  const auto requestsSince = [&server](std::size_t before) {
    std::vector<std::string> addresses = RequestedAddresses(server.Requests());
    addresses.erase(addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t>(before));
    return addresses;
  };

  for (int depth = 1; depth <= GetParam().maxDepth; ++depth) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    std::size_t before = server.RequestCount();
    const text::TextList reference = Crawl(Crawler::kReference, site.Address(), depth);
    const std::vector<std::string> referenceFetches = requestsSince(before);
    const std::set<std::string> distinct(referenceFetches.begin(), referenceFetches.end());
    std::vector<std::string> firstFetches;  // the plain method's order of first fetches
    for (const std::string& address : referenceFetches) {
      if (std::find(firstFetches.begin(), firstFetches.end(), address) == firstFetches.end()) {
        firstFetches.push_back(address);
      }
    }
    const text::TextList expected = PushList(reference, site.Address());

    for (int concurrency : {1, 2, 4, 8}) {
      SCOPED_TRACE("concurrency " + std::to_string(concurrency));
      before = server.RequestCount();
      const text::TextList urls =
          Crawl(Crawler::kCrawlSite, site.Address(), depth, {.concurrency = concurrency});
      EXPECT_EQ(PushList(urls, site.Address()), expected);
      EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()).size(), urls.size())
          << "an entry was appended twice";
      if (concurrency == 1) {
        // One connection, no fetching ahead: pages go out in the order the walk needs them.
        EXPECT_EQ(requestsSince(before), firstFetches);
      } else {
        EXPECT_THAT(requestsSince(before), UnorderedElementsAreArray(distinct));
      }
    }
  }
}

// Every link of a page read as the plain method reads it: a home page of
// random links made of the pieces the link tests look for (markers, schemes
// in either case, doubled slashes, two-byte characters, the site's own
// names), crawled at depth 1 so the list is that page's accepted links.
TEST(RandomLinksTest, EachLinkIsAcceptedAndRepairedAsThePlainMethodDoes) {
  LoopbackServer server;
  const std::string host = SiteHost(server);
  const std::string bare = host.substr(4);  // without "www."
  const std::vector<std::string> pieces = {"/",
                                           "//",
                                           "///",
                                           ":",
                                           "http",
                                           "HTTP",
                                           "https://",
                                           "http://",
                                           "www.",
                                           "www",
                                           ".com",
                                           ".cn",
                                           ".cc",
                                           ".net",
                                           ".css",
                                           ".js",
                                           ".png",
                                           "#",
                                           "tel",
                                           "hotel",
                                           "a",
                                           "b1",
                                           "p2",
                                           ".html",
                                           "?v=",
                                           "&",
                                           "-",
                                           " ",
                                           host,
                                           bare,
                                           "\xE6\x96\xB0",
                                           "\xE9\x97\xBB/",
                                           "x\xE6\x96\xB0//"};
  std::mt19937 random(1500);
  // A few written out: the repaired pair occurs more than once, or overlaps.
  std::string page =
      "<a href=\"/a//b/a//c\">x</a><a href=\"p//q//p//q\">x</a><a href=\"/x///y////z\">x</a>"
      "<a href=\"http://" +
      host + "//a//b//a//\">x</a><a href=\"/Http/hTTp\">x</a>\n";
  for (int link = 0; link < 3000; ++link) {
    std::string href;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) href += pieces[random() % pieces.size()];
    page += "<a href=\"" + href + "\">x</a>\n";
  }
  server.Route("/", [&page](const RecordedRequest&) { return Response::Ok(page); });
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("<p>leaf</p>"); });

  const std::string site = "http://" + host + "/";
  const text::TextList reference = Crawl(Crawler::kReference, site, 1);
  ASSERT_GT(reference.size(), 300u);  // enough of them pass the tests to compare
  for (int concurrency : {1, 4}) {
    SCOPED_TRACE("concurrency " + std::to_string(concurrency));
    EXPECT_EQ(PushList(Crawl(Crawler::kCrawlSite, site, 1, {.concurrency = concurrency}), site),
              PushList(reference, site));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, CrawlEquivalenceTest,
    ::testing::Values(
        SiteCase{"Seed1_40Pages", true, {.seed = 1, .pageCount = 40}, 6},
        SiteCase{"Seed2_40Pages", true, {.seed = 2, .pageCount = 40}, 6},
        SiteCase{"Seed3_40PagesOnTheLoopbackAddress", false, {.seed = 3, .pageCount = 40}, 6},
        // Few pages and many links: pages come back while their own crawl is in progress.
        SiteCase{"Seed4_6PagesDense",
                 true,
                 {.seed = 4, .pageCount = 6, .minPageLinks = 8, .maxPageLinks = 14},
                 7},
        SiteCase{"Seed5_200PagesSparse",
                 true,
                 {.seed = 5, .pageCount = 200, .minPageLinks = 2, .maxPageLinks = 5},
                 6},
        SiteCase{"Seed6_NoNoise", true, {.seed = 6, .pageCount = 30, .noise = false}, 6}),
    [](const ::testing::TestParamInfo<SiteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::crawler::testing
