#include "app/RunList.h"

#include <gtest/gtest.h>

#include "RecordingRun.h"
#include "app/ModifiedTime.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"

namespace corvanel::app {
namespace {

struct ExcludeCase {
  const char* name;
  text::TextList patterns;  // UTF-8, made local text by the test
  text::TextList kept;
};
void PrintTo(const ExcludeCase& c, std::ostream* os) { *os << c.name; }

class RemoveExcludedTest : public testing::TestWithParam<ExcludeCase> {};

const text::TextList kUrls = {"http://s.cn/",
                              "http://s.cn/tag/a",
                              "http://s.cn/news/1.html",
                              "http://s.cn/News/2.HTML",
                              "http://s.cn/search?q=1",
                              "http://s.cn/新闻/3.html"};

TEST_P(RemoveExcludedTest, KeepsTheOthersInOrder) {
  const ExcludeCase& c = GetParam();
  text::TextList urls;
  for (const text::Text& url : kUrls) urls.push_back(text::Utf8ToAnsi(url));
  text::TextList patterns;
  for (const text::Text& pattern : c.patterns) patterns.push_back(text::Utf8ToAnsi(pattern));

  const int removed = RemoveExcluded(urls, patterns);

  text::TextList kept;
  for (const text::Text& url : urls) kept.push_back(text::AnsiToUtf8(url));
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(removed, static_cast<int>(kUrls.size() - c.kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RemoveExcludedTest,
    testing::Values(
        ExcludeCase{"None", {}, kUrls},
        ExcludeCase{"Substring", {"/tag/"}, {kUrls[0], kUrls[2], kUrls[3], kUrls[4], kUrls[5]}},
        ExcludeCase{"CaseIgnored", {"/news/"}, {kUrls[0], kUrls[1], kUrls[4], kUrls[5]}},
        ExcludeCase{"Anchored", {"\\.html$"}, {kUrls[0], kUrls[1], kUrls[4]}},
        ExcludeCase{
            "AnyOfSeveral", {"\\?", "^http://s\\.cn/$"}, {kUrls[1], kUrls[2], kUrls[3], kUrls[5]}},
        ExcludeCase{
            "ChineseInLocalText", {"新闻"}, {kUrls[0], kUrls[1], kUrls[2], kUrls[3], kUrls[4]}},
        ExcludeCase{"QueryByClass", {"[?]"}, {kUrls[0], kUrls[1], kUrls[2], kUrls[3], kUrls[5]}},
        ExcludeCase{"InvalidMatchesNothing", {"("}, kUrls}),
    [](const testing::TestParamInfo<ExcludeCase>& info) { return info.param.name; });

TEST(FirstInvalidPatternTest, NamesTheFirstThatDoesNotCompile) {
  EXPECT_EQ(FirstInvalidPattern({}), std::nullopt);
  EXPECT_EQ(FirstInvalidPattern({"a", "^b$", "c{2}"}), std::nullopt);
  EXPECT_EQ(FirstInvalidPattern({"a", "(b", "[c"}), (RefusedPattern{"(b"}));
  EXPECT_EQ(FirstInvalidPattern({"*x"}), (RefusedPattern{"*x"}));
  EXPECT_EQ(FirstInvalidPattern({"[\\w-.]+\\.pdf"}), std::nullopt)
      << "a hyphen after a class escape is a literal";
  const text::Text huge = std::string(1000, '(') + "a" + std::string(1000, ')');
  EXPECT_EQ(FirstInvalidPattern({"a", huge}),
            (RefusedPattern{huge, regex::RegexFailure::kPatternTooLarge}));
}

struct RunListCase {
  const char* name;
  text::TextList crawled;
  text::TextList expected;
};
void PrintTo(const RunListCase& c, std::ostream* os) { *os << c.name; }

class CompleteRunListTest : public testing::TestWithParam<RunListCase> {};

TEST_P(CompleteRunListTest, AppendsTheSiteAndKeepsFirstOccurrences) {
  text::TextList urls = GetParam().crawled;
  CompleteRunList(urls, "https://s/");
  EXPECT_EQ(urls, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CompleteRunListTest,
    testing::Values(RunListCase{"NothingFound", {}, {"https://s/"}},
                    RunListCase{"SiteFoundStaysInPlace",
                                {"https://s/a", "https://s/", "https://s/a"},
                                {"https://s/a", "https://s/"}},
                    RunListCase{"OtherFormsAreOtherEntries",
                                {"https://s", "https://S/", "https://s/b"},
                                {"https://s", "https://S/", "https://s/b", "https://s/"}}),
    [](const testing::TestParamInfo<RunListCase>& info) { return info.param.name; });

// The same builder serves every source: the given list and a sitemap file
// take the same steps as the crawl after it, and problems reach the listener.
TEST(BuildRunListTest, GivenListLosesRepetitionsAndExclusionsButGetsNoSiteAddress) {
  RecordingRun run;
  run.site = "http://s.cn/";
  const RunPlan plan{.source = ListSource{{"http://s.cn/a", "http://s.cn/tag/1", "http://s.cn/a",
                                           "http://s.cn/b"}},
                     .excludePatterns = {"/TAG/"}};

  const RunList list = BuildRunList(plan, run, run);

  EXPECT_EQ(list.status, RunList::Status::kReady);
  EXPECT_EQ(list.urls, (text::TextList{"http://s.cn/a", "http://s.cn/b"}));
  EXPECT_EQ(list.excluded, 1);
  EXPECT_TRUE(run.Events().empty()) << "no crawl, nothing to tell";
}

TEST(BuildRunListTest, SitemapFileIsReadAndAnUnreadableOneIsFatal) {
  loopback::TempDir folder;
  const std::filesystem::path sitemap = folder.Path() / "sitemap.txt";
  loopback::WriteFileBytes(sitemap, "http://s.cn/1\nhttp://s.cn/2\nhttp://s.cn/1\n");
  RecordingRun run;

  const RunList read = BuildRunList({.source = SitemapSource{sitemap.string()}}, run, run);
  EXPECT_EQ(read.status, RunList::Status::kReady);
  EXPECT_EQ(read.urls, (text::TextList{"http://s.cn/1", "http://s.cn/2"}));

  const RunList missing =
      BuildRunList({.source = SitemapSource{(folder.Path() / "missing.xml").string()}}, run, run);
  EXPECT_EQ(missing.status, RunList::Status::kUnavailable);
  EXPECT_TRUE(missing.urls.empty());
  const std::vector<std::string> events = run.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("sitemap fatal|")) << events[0];
  EXPECT_NE(events[0].find("missing.xml"), std::string::npos) << "the problem names the sitemap";
}

TEST(BuildRunListTest, ASitemapsDatesStayWithTheirAddresses) {
  loopback::TempDir folder;
  const std::filesystem::path sitemap = folder.Path() / "sitemap.xml";
  loopback::WriteFileBytes(
      sitemap,
      "<urlset><url><loc>http://s.cn/a</loc><lastmod>2024-03-01</lastmod></url>"
      "<url><loc>http://s.cn/tag/x</loc><lastmod>2024-03-02</lastmod></url>"
      "<url><loc>http://s.cn/b</loc></url>"
      "<url><loc>http://s.cn/a</loc><lastmod>2024-03-09</lastmod></url>"
      "<url><loc>http://s.cn/c</loc><lastmod>yesterday</lastmod></url>"
      "<url><loc>http://s.cn/d</loc><lastmod>2024-02-29</lastmod></url></urlset>");
  RecordingRun run;
  const RunList list = BuildRunList(
      {.source = SitemapSource{sitemap.string()}, .excludePatterns = {"/tag/"}}, run, run);
  EXPECT_EQ(list.urls,
            (text::TextList{"http://s.cn/a", "http://s.cn/b", "http://s.cn/c", "http://s.cn/d"}));
  using history::DayFromCivil;
  using history::DayStart;
  EXPECT_EQ(list.lastModified, (std::vector<std::optional<history::LocalSeconds>>{
                                   DayStart(DayFromCivil(2024, 3, 1)), std::nullopt, std::nullopt,
                                   DayStart(DayFromCivil(2024, 2, 29))}))
      << "the first occurrence's date, none for a date that is none";
}

TEST(BuildRunListTest, AWholeSitesPagesKeepTheirLastModified) {
  loopback::LoopbackServer site;
  site.Route("/", [](const loopback::RecordedRequest&) {
    return loopback::Response::Ok("<a href=\"/a.html\">a</a> <a href=\"/b.html\">b</a>");
  });
  site.Route("/a.html", [](const loopback::RecordedRequest&) {
    loopback::Response page = loopback::Response::Ok("<p>a</p>");
    page.headerLines.push_back("Last-Modified: Thu, 29 Feb 2024 10:00:00 GMT");
    return page;
  });
  site.Route("/b.html", [](const loopback::RecordedRequest&) {
    loopback::Response page = loopback::Response::Ok("<p>b</p>");
    page.headerLines.push_back("Last-Modified: yesterday");
    return page;
  });
  RecordingRun run;
  run.site = site.Url("/");
  const RunList list = BuildRunList({.source = WholeSiteSource{}}, run, run);
  ASSERT_EQ(list.urls, (text::TextList{site.Url("/"), site.Url("/a.html"), site.Url("/b.html")}));
  EXPECT_EQ(list.lastModified, (std::vector<std::optional<history::LocalSeconds>>{
                                   std::nullopt, LocalTimeOf(1709200800), std::nullopt}));
}

}  // namespace
}  // namespace corvanel::app
