#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "common/SitemapFixtures.h"
#include "demo/DemoSite.h"
#include "loopback/LoopbackServer.h"

// The crawl subcommand, sitemaps and exclusions.
namespace corvanel::cli {
namespace {

using cli_testing::Accepted;
using cli_testing::CliTest;
using cli_testing::kTime;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;
using testing_fixtures::Gzip;
using testing_fixtures::UrlSet;

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

// The addresses go into the XML as they are, so a caller must pass ones without characters that
// need escaping, such as an ampersand.
std::string SitemapIndex(const std::vector<std::string>& locs) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& loc : locs) xml += "  <sitemap><loc>" + loc + "</loc></sitemap>\n";
  return xml + "</sitemapindex>\n";
}

TEST_F(CliTest, CrawlPrintsTheListAPushWouldSubmit) {
  auto site = demo::DemoSite::Start();
  ASSERT_TRUE(site);
  const Outcome outcome = RunCli({"crawl", "--site", site.Value()->Address(), "--depth", "5"});

  EXPECT_EQ(outcome.code, kExitOk);
  const std::vector<std::string> printed = Lines(outcome.out);
  const text::TextList pages = site.Value()->PageAddresses();
  // The sizes are compared before the sets because a set would hide an address printed twice. The
  // order of the list is left open here.
  EXPECT_EQ(printed.size(), pages.size());
  EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()),
            std::set<std::string>(pages.begin(), pages.end()));
  const std::vector<std::string> progress = Lines(outcome.err);
  // At least two lines, so that the first page's line and the closing summary checked below are
  // different lines and front() and back() are valid.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(progress.front().starts_with("page 1: " + site.Value()->Address() + " (HTTP 200, "))
      << progress.front();
  EXPECT_TRUE(progress.back().ends_with(" pages fetched, " + std::to_string(pages.size()) +
                                        " distinct addresses"))
      << progress.back();
}

// A page that never answers costs the time limit the user gave, is named,
// and the crawl goes on with the rest.
TEST_F(CliTest, PageTimeLimitIsTheUsersAndAStalledPageIsNamed) {
  loopback::LoopbackServer site;
  site.Route("/", [&](const loopback::RecordedRequest&) {
    return loopback::Response::Ok("<a href=\"/slow.html\">s</a><a href=\"/b.html\">b</a>");
  });
  site.Route("/slow.html",
             [](const loopback::RecordedRequest&) { return loopback::Response::Stall(); });
  // The home address is kept with its slash, the same form in which the crawl is expected to list
  // it.
  const std::string home = site.Url("/");

  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome =
      RunCli({"crawl", "--site", home, "--depth", "3", "--page-time-limit", "1"});
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  // The limit given is 1 second, so 10 leaves room for a slow machine and still tells it apart
  // from the default of 60.
  EXPECT_LT(took, std::chrono::seconds(10)) << "not the default 60 s";
  // The order is exact: the two links as they stand on the home page, then the home page itself.
  // The stalled page stays in the list although its content never came.
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{site.Url("/slow.html"), site.Url("/b.html"), home}));
  EXPECT_NE(outcome.err.find("corvanel-cli crawl: warning: " + site.Url("/slow.html") + ": "),
            std::string::npos)
      << outcome.err;
}

TEST_F(CliTest, GzipSitemapFileIsPushedWithoutTheSiteAddress) {
  StandIn();
  const std::filesystem::path sitemap = m_files.Write(
      "sitemap.xml.gz", Gzip(UrlSet({"http://s.cn/a", "http://s.cn/%E6%96%B0", "http://s.cn/a"})));
  const Outcome outcome = RunCli(Push({"--token", kToken, "--sitemap", sitemap.string()}));

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(m_standIn->AcceptedUrls(),
            (std::vector<std::string>{"http://s.cn/a", "http://s.cn/%E6%96%B0"}));
  // Each entry begins with its line break instead of ending with one, so the log starts with an
  // empty line and has no break after the last entry.
  EXPECT_EQ(PushLogBytes(), "\r\n>http://s.cn/a<\r\n>http://s.cn/%E6%96%B0<");
}

// The index names part and more, and more names the index and part again. Following both without a
// memory of what was read would never end.
TEST_F(CliTest, SitemapIndexThatLoopsIsReadOnceEach) {
  LoopbackServer site;
  site.Route("/index.xml", [&](const RecordedRequest&) {
    // The addresses are built when a request arrives, from the server captured by reference, so
    // the server has to outlive the run.
    return Response::Ok(SitemapIndex({site.Url("/part.xml"), site.Url("/more.xml")}),
                        "application/xml");
  });
  site.Route("/more.xml", [&](const RecordedRequest&) {
    return Response::Ok(SitemapIndex({site.Url("/index.xml"), site.Url("/part.xml")}),
                        "application/xml");
  });
  site.Route("/part.xml", [](const RecordedRequest&) {
    return Response::Ok(UrlSet({"http://s.cn/a", "http://s.cn/b"}), "application/xml");
  });

  const Outcome outcome = RunCli({"crawl", "--sitemap", site.Url("/index.xml")});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(Lines(outcome.out), (std::vector<std::string>{"http://s.cn/a", "http://s.cn/b"}));
  EXPECT_EQ(site.RequestCount(), 3u) << "each sitemap fetched once";
  // Both warnings come from reading more.xml, in the order it names its children: first the index,
  // then the part already read through the index.
  EXPECT_EQ(Lines(outcome.err),
            (std::vector<std::string>{"corvanel-cli crawl: warning: " + site.Url("/index.xml") +
                                          ": already read (the index loops)",
                                      "corvanel-cli crawl: warning: " + site.Url("/part.xml") +
                                          ": already read (the index loops)",
                                      "sitemap read, 2 distinct addresses"}));
}

// An index naming a thousand sitemaps that are gone is no thousand lines:
// twenty, and one that counts the rest.
TEST_F(CliTest, WarningsOfOneKindPastTwentyAreCounted) {
  LoopbackServer site;
  std::vector<std::string> children;
  for (int i = 0; i < 30; ++i) children.push_back(site.Url("/gone-" + std::to_string(i) + ".xml"));
  // The one good sitemap comes last, behind 30 addresses without a route, so the run can succeed
  // only if it keeps going after the failures.
  children.push_back(site.Url("/part.xml"));
  site.Route("/index.xml", [&](const RecordedRequest&) {
    return Response::Ok(SitemapIndex(children), "application/xml");
  });
  site.Route("/part.xml", [](const RecordedRequest&) {
    return Response::Ok(UrlSet({"http://s.cn/a"}), "application/xml");
  });

  const Outcome outcome = RunCli({"crawl", "--sitemap", site.Url("/index.xml")});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  const std::vector<std::string> err = Lines(outcome.err);
  // The line that sums up the rest does not contain this text, so the count covers the individual
  // warnings alone: 20 shown and 10 summed up make the 30.
  const auto warnings = std::count_if(err.begin(), err.end(), [](const std::string& line) {
    return line.find("HTTP status 404") != std::string::npos;
  });
  EXPECT_EQ(warnings, 20);
  EXPECT_NE(std::find(err.begin(), err.end(),
                      "corvanel-cli crawl: warning: 10 more warnings of sitemaps that could not be "
                      "read not shown (30 in all)"),
            err.end())
      << outcome.err;
}

struct BadSitemapCase {
  const char* name;
  const char* command;
  std::string bytes;
  const char* named;  // after the file's name
};
// GoogleTest finds this by the argument's namespace and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const BadSitemapCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one from CliTest.
class BadSitemapTest : public CliTest, public testing::WithParamInterface<BadSitemapCase> {};

TEST_P(BadSitemapTest, IsBadInputNamingTheSitemapAndLine) {
  const BadSitemapCase& c = GetParam();
  StandIn();
  const std::string file = m_files.Write("sitemap.xml", c.bytes).string();
  std::vector<std::string> args = {"crawl", "--sitemap", file};
  // The string_view makes this a comparison of text; two plain character pointers would be
  // compared by address.
  if (std::string_view(c.command) == "push") args = Push({"--token", kToken, "--sitemap", file});
  const Outcome outcome = RunCli(args);

  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.out, "");
  const std::vector<std::string> lines = Lines(outcome.err);
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  const std::string expected =
      "corvanel-cli " + std::string(c.command) + ": --sitemap: " + file + ": " + c.named;
  EXPECT_TRUE(lines[0].starts_with(expected)) << lines[0];
  EXPECT_EQ(m_standIn->RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sitemaps, BadSitemapTest,
    testing::Values(
        BadSitemapCase{"UnclosedElementPush", "push",
                       "<urlset>\n<url><loc>http://s.cn/a</loc>\n</urlset>\n", "line 3: "},
        BadSitemapCase{"UnclosedElementCrawl", "crawl",
                       "<urlset>\n<url><loc>http://s.cn/a</loc>\n</urlset>\n", "line 3: "},
        BadSitemapCase{"Doctype", "push",
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [<!ENTITY x \"y\">]>\n<urlset/>",
                       "line 2: a DOCTYPE"},
        BadSitemapCase{"BrokenGzip", "push", Gzip(UrlSet({"http://s.cn/a"})).substr(0, 20),
                       "gzip stream ends early"}),
    [](const testing::TestParamInfo<BadSitemapCase>& info) { return info.param.name; });

TEST_F(CliTest, SitemapWithoutAnAnswerIsBadInput) {
  StandIn();
  const std::string address =
      "http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort()) + "/sitemap.xml";
  const Outcome outcome = RunCli(Push({"--token", kToken, "--sitemap", address}));
  EXPECT_EQ(outcome.code, kExitUsage);
  // The whole text is compared, so the failed fetch must give this one line and no progress or
  // second message.
  EXPECT_EQ(outcome.err, "corvanel-cli push: --sitemap: " + address + ": no answer\n");
}

TEST_F(CliTest, CrawlPrintsTheListWithoutExcludedAddresses) {
  auto site = demo::DemoSite::Start();
  ASSERT_TRUE(site);
  const Outcome all = RunCli({"crawl", "--site", site.Value()->Address(), "--depth", "5"});
  const Outcome some =
      RunCli({"crawl", "--site", site.Value()->Address(), "--depth", "5", "--exclude", "/news/."});

  ASSERT_EQ(some.code, kExitOk) << some.err;
  std::vector<std::string> expected;
  for (const std::string& url : Lines(all.out)) {
    // The pattern needs one more character after /news/, so the section's own page stays while a
    // page below it, such as /news/1.html, goes.
    if (url.find("/news/") == std::string::npos || url.ends_with("/news/")) expected.push_back(url);
  }
  // Without a page to exclude, the comparison below would pass even if --exclude did nothing.
  ASSERT_LT(expected.size(), Lines(all.out).size()) << "the sample site has news pages";
  EXPECT_EQ(Lines(some.out), expected);
  EXPECT_TRUE(Lines(some.err).back().ends_with(
      ", " + std::to_string(Lines(all.out).size() - expected.size()) + " excluded"))
      << some.err;
}

TEST_F(CliTest, SitemapOutPastFiftyThousandWritesAnIndexOfTheSitesFiles) {
  std::string list;
  // One address more than the 50,000 the sitemap protocol allows in a file. Counting from 0, p0 to
  // p49999 fill the first sitemap and p50000 falls into the second.
  for (int i = 0; i < 50001; ++i) list += "https://www.example.com/p" + std::to_string(i) + "\n";
  const std::string source = m_files.Write("list.txt", list).string();
  const std::string out = (m_files.Path() / "out" / "sitemap.xml").string();
  // The folder is made before the run, and holds the index and the numbered sitemaps written
  // beside it apart from the source list.
  std::filesystem::create_directory(m_files.Path() / "out");

  const Outcome outcome = RunCli({"crawl", "--sitemap", source, "--sitemap-out", out});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_NE(outcome.err.find("sitemap index written: " + out + ", naming 2 sitemaps beside it"),
            std::string::npos)
      << outcome.err;
  // The index names its sitemaps at the root of the addresses' site.
  EXPECT_EQ(loopback::ReadFileBytes(out),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <sitemap><loc>https://www.example.com/sitemap-1.xml</loc></sitemap>\n"
            "  <sitemap><loc>https://www.example.com/sitemap-2.xml</loc></sitemap>\n"
            "</sitemapindex>\n");
  EXPECT_NE(loopback::ReadFileBytes(m_files.Path() / "out" / "sitemap-2.xml")
                .find("<loc>https://www.example.com/p50000</loc>"),
            std::string::npos);
}

TEST_F(CliTest, SitemapOutOfNoAddressesWritesNothingAndSaysSo) {
  const std::string source = m_files.Write("list.txt", "http://s.cn/a\n").string();
  const std::string out = (m_files.Path() / "sitemap.xml").string();
  // The pattern matches the single address in the list, so nothing is left to write. This counts
  // as a failed run, not as bad usage.
  const Outcome outcome =
      RunCli({"crawl", "--sitemap", source, "--exclude", "s\\.cn", "--sitemap-out", out});
  EXPECT_EQ(outcome.code, kExitFailed);
  EXPECT_NE(outcome.err.find("corvanel-cli crawl: --sitemap-out: no addresses, so no sitemap"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace corvanel::cli
