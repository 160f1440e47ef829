#include "crawler/Sitemap.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>

#include "common/SitemapFixtures.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "text/Paths.h"

namespace corvanel::crawler {
namespace {

using testing_fixtures::Gzip;
using testing_fixtures::UrlSet;

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

struct ParseCase {
  const char* name;
  std::string bytes;
  ParsedSitemap::Kind kind;
  std::vector<std::string> locations;
  std::string errorStart;  // empty: success
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// `ascii` in UTF-16, without a byte-order mark unless one is written in it.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out;
  for (const char c : ascii) {
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

// One 50 KB entity referenced 20,000 times: a gigabyte if it were expanded.
std::string EntityBomb() {
  std::string loc;
  for (int i = 0; i < 20000; ++i) loc += "&big;";
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [<!ENTITY big \"" + std::string(50000, 'a') +
         "\">]>\n<urlset><url><loc>http://s/" + loc + "</loc></url></urlset>";
}

class ParseSitemapTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSitemapTest, Parses) {
  const ParseCase& c = GetParam();
  const ParseOutcome outcome = ParseSitemap(c.bytes);
  if (!c.errorStart.empty()) {
    EXPECT_TRUE(outcome.error.starts_with(c.errorStart)) << outcome.error;
    return;
  }
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.sitemap.kind, c.kind);
  EXPECT_EQ(outcome.sitemap.locations, c.locations);
}

using Kind = ParsedSitemap::Kind;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSitemapTest,
    testing::Values(
        ParseCase{"UrlSet",
                  UrlSet({"https://s/a", "https://s/b"}),
                  Kind::kUrlSet,
                  {"https://s/a", "https://s/b"},
                  ""},
        ParseCase{"EntitiesAndCdataDecoded",
                  UrlSet({"https://s/?a=1&amp;b=2", "<![CDATA[https://s/?c=3&d=4]]>",
                          "\n   https://s/&#x4E2D;  \n"}),
                  Kind::kUrlSet,
                  {"https://s/?a=1&b=2", "https://s/?c=3&d=4", "https://s/\xE4\xB8\xAD"},
                  ""},
        ParseCase{"Index",
                  "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                  "<sitemap><loc>https://s/1.xml</loc><lastmod>2024-01-01</lastmod></sitemap>"
                  "</sitemapindex>",
                  Kind::kIndex,
                  {"https://s/1.xml"},
                  ""},
        ParseCase{"PrefixedNamespace",
                  "<sm:urlset xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                  "<sm:url><sm:loc>https://s/p</sm:loc></sm:url></sm:urlset>",
                  Kind::kUrlSet,
                  {"https://s/p"},
                  ""},
        ParseCase{"ByteOrderMark",
                  "\xEF\xBB\xBF" + UrlSet({"https://s/"}),
                  Kind::kUrlSet,
                  {"https://s/"},
                  ""},
        ParseCase{
            "EmptyLocSkipped", UrlSet({"", "https://s/x"}), Kind::kUrlSet, {"https://s/x"}, ""},
        ParseCase{"PlainText",
                  "https://s/a\r\n\r\n  https://s/b  \nhttps://s/c",
                  Kind::kText,
                  {"https://s/a", "https://s/b", "https://s/c"},
                  ""},
        ParseCase{"EmptyText", "", Kind::kText, {}, ""},
        ParseCase{"Malformed",
                  "<urlset>\n<url><loc>https://s/a</loc></url>\n<url></urlset>",
                  Kind::kUrlSet,
                  {},
                  "line 3:"},
        ParseCase{"DoctypeRefused",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [<!ENTITY x \"y\">]>\n"
                  "<urlset><url><loc>&x;</loc></url></urlset>",
                  Kind::kUrlSet,
                  {},
                  "line 2: a DOCTYPE"},
        ParseCase{
            "NotASitemap", "<html><body>hi</body></html>", Kind::kUrlSet, {}, "line 1: <html>"},
        // The DOCTYPE is refused by the parser, in whatever encoding it comes.
        ParseCase{"Utf16LittleEndianDoctypeRefused",
                  Utf16(EntityBomb(), false),
                  Kind::kUrlSet,
                  {},
                  "line 2: a DOCTYPE"},
        ParseCase{"Utf16BigEndianDoctypeRefused",
                  Utf16(EntityBomb(), true),
                  Kind::kUrlSet,
                  {},
                  "line 2: a DOCTYPE"},
        ParseCase{"Utf16WithMarkDoctypeRefused",
                  "\xFF\xFE" + Utf16(EntityBomb(), false),
                  Kind::kUrlSet,
                  {},
                  "line 2: a DOCTYPE"},
        ParseCase{"ExternalDoctypeRefused",
                  "<!DOCTYPE urlset SYSTEM \"http://127.0.0.1:1/x.dtd\">\n<urlset/>",
                  Kind::kUrlSet,
                  {},
                  "line 1: a DOCTYPE"},
        ParseCase{"UndeclaredEntity",
                  "<urlset><url><loc>&x;</loc></url></urlset>",
                  Kind::kUrlSet,
                  {},
                  "line 1: Entity 'x' not defined"},
        ParseCase{"Utf16UrlSet",
                  Utf16(UrlSet({"https://s/u"}), false),
                  Kind::kUrlSet,
                  {"https://s/u"},
                  ""},
        ParseCase{"TextWithByteOrderMark",
                  "\xEF\xBB\xBFhttps://s/a\nhttps://s/b",
                  Kind::kText,
                  {"https://s/a", "https://s/b"},
                  ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParseSitemapTest, KeepsEachEntrysLastmodBesideItsAddress) {
  const ParseOutcome dated = ParseSitemap(
      "<urlset><url><lastmod> 2024-03-01 </lastmod><loc>https://s/a</loc></url>"
      "<url><loc>https://s/b</loc></url>"
      "<url><loc></loc><lastmod>2024-01-01</lastmod></url>"
      "<url><loc>https://s/c</loc><lastmod>2024-02-29T10:00:00+08:00</lastmod></url>"
      "<url><loc>https://s/d</loc></url></urlset>");
  EXPECT_EQ(dated.error, "");
  EXPECT_EQ(dated.sitemap.locations,
            (std::vector<std::string>{"https://s/a", "https://s/b", "https://s/c", "https://s/d"}));
  EXPECT_EQ(dated.sitemap.lastModified,
            (std::vector<std::string>{"2024-03-01", "", "2024-02-29T10:00:00+08:00", ""}));
  EXPECT_TRUE(ParseSitemap(UrlSet({"https://s/a"})).sitemap.lastModified.empty())
      << "no column for a sitemap without dates";
  EXPECT_TRUE(ParseSitemap("<sitemapindex><sitemap><loc>https://s/1.xml</loc><lastmod>2024-03-01"
                           "</lastmod></sitemap></sitemapindex>")
                  .sitemap.lastModified.empty())
      << "an index's dates date sitemaps, not pages";
}

TEST(InflateIfGzipTest, InflatesBoundsAndRejectsBrokenStreams) {
  std::string error;
  EXPECT_EQ(InflateIfGzip("plain", 100, error), "plain");
  EXPECT_EQ(error, "");

  const std::string big(100000, 'a');
  EXPECT_EQ(InflateIfGzip(Gzip(big), 200000, error), big);
  EXPECT_EQ(error, "");

  EXPECT_EQ(InflateIfGzip(Gzip(big), 1000, error), "");
  EXPECT_NE(error.find("larger"), std::string::npos);

  std::string broken = Gzip(big);
  broken.resize(broken.size() / 2);
  InflateIfGzip(broken, 200000, error);
  EXPECT_NE(error, "");
}

class ReadSitemapTest : public testing::Test {
 protected:
  void Serve(const std::string& path, std::string body) {
    m_server.Route(
        path, [body](const RecordedRequest&) { return Response::Ok(body, "application/xml"); });
  }

  LoopbackServer m_server;
};

TEST_F(ReadSitemapTest, GzipSitemapOverHttp) {
  Serve("/sitemap.xml.gz", Gzip(UrlSet({"https://s/a", "https://s/\xE4\xB8\xAD"})));
  const SitemapResult result = ReadSitemap(m_server.Url("/sitemap.xml.gz"));
  EXPECT_TRUE(result.sourceRead);
  EXPECT_EQ(result.urls, (text::TextList{"https://s/a", "https://s/\xD6\xD0"}));  // local text
  EXPECT_TRUE(result.problems.empty());
}

TEST_F(ReadSitemapTest, IndexIsFollowedAndALoopIsBounded) {
  const std::string index = "<sitemapindex><sitemap><loc>" + m_server.Url("/a.xml") +
                            "</loc></sitemap>"
                            "<sitemap><loc>" +
                            m_server.Url("/index.xml") +
                            "</loc></sitemap>"
                            "<sitemap><loc>" +
                            m_server.Url("/b.xml") + "</loc></sitemap></sitemapindex>";
  Serve("/index.xml", index);
  Serve("/a.xml", UrlSet({"https://s/a"}));
  // b.xml is itself an index pointing back at the first one.
  Serve("/b.xml", "<sitemapindex><sitemap><loc>" + m_server.Url("/index.xml") +
                      "</loc></sitemap></sitemapindex>");
  const SitemapResult result = ReadSitemap(m_server.Url("/index.xml"));
  EXPECT_TRUE(result.sourceRead);
  EXPECT_EQ(result.urls, (text::TextList{"https://s/a"}));
  EXPECT_EQ(m_server.RequestCount(), 3u);
  ASSERT_EQ(result.problems.size(), 2u);
  EXPECT_EQ(result.problems[0].code, SitemapProblem::Code::kSkipped);
}

TEST_F(ReadSitemapTest, DatesStayBesideTheirAddressesAcrossAnIndex) {
  Serve("/index.xml", "<sitemapindex><sitemap><loc>" + m_server.Url("/a.xml") +
                          "</loc></sitemap><sitemap><loc>" + m_server.Url("/b.xml") +
                          "</loc></sitemap></sitemapindex>");
  Serve("/a.xml", UrlSet({"https://s/a1", "https://s/a2"}));
  Serve("/b.xml",
        "<urlset><url><loc>https://s/b1</loc><lastmod>2024-03-01</lastmod></url></urlset>");
  const SitemapResult result = ReadSitemap(m_server.Url("/index.xml"));
  EXPECT_EQ(result.urls, (text::TextList{"https://s/a1", "https://s/a2", "https://s/b1"}));
  EXPECT_EQ(result.lastModified, (std::vector<std::string>{"", "", "2024-03-01"}));
}

TEST_F(ReadSitemapTest, IndexStopsAtTheDocumentLimit) {
  std::string index = "<sitemapindex>";
  for (int i = 0; i < 10; ++i) {
    const std::string path = "/s" + std::to_string(i) + ".xml";
    Serve(path, UrlSet({"https://s/" + std::to_string(i)}));
    index += "<sitemap><loc>" + m_server.Url(path) + "</loc></sitemap>";
  }
  Serve("/index.xml", index + "</sitemapindex>");
  SitemapOptions options;
  options.maxSitemaps = 4;
  const SitemapResult result = ReadSitemap(m_server.Url("/index.xml"), options);
  EXPECT_EQ(result.urls.size(), 3u);
  EXPECT_EQ(m_server.RequestCount(), 4u);
}

TEST_F(ReadSitemapTest, FailuresNameTheSitemap) {
  const SitemapResult missing = ReadSitemap(m_server.Url("/none.xml"));
  EXPECT_FALSE(missing.sourceRead);
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_EQ(missing.problems[0].code, SitemapProblem::Code::kFetchFailed);
  EXPECT_NE(missing.problems[0].message.find("HTTP status 404"), std::string::npos);

  Serve("/bad.xml", "<urlset>\n<url><loc>x</url>\n</urlset>");
  const SitemapResult bad = ReadSitemap(m_server.Url("/bad.xml"));
  EXPECT_FALSE(bad.sourceRead);
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_EQ(bad.problems[0].code, SitemapProblem::Code::kMalformed);
  EXPECT_NE(bad.problems[0].message.find("/bad.xml: line 2:"), std::string::npos)
      << bad.problems[0].message;
}

TEST(ReadSitemapFileTest, ReadsFilesAndReportsMissingOnes) {
  loopback::TempDir dir;
  const auto file = dir.Write("urls.txt", "https://s/a\nhttps://s/b\n");
  const SitemapResult result = ReadSitemap(text::PathToUtf8(file));
  EXPECT_TRUE(result.sourceRead);
  EXPECT_EQ(result.urls, (text::TextList{"https://s/a", "https://s/b"}));

  const SitemapResult missing = ReadSitemap(text::PathToUtf8(dir.Path() / "none.xml"));
  EXPECT_FALSE(missing.sourceRead);
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_EQ(missing.problems[0].code, SitemapProblem::Code::kUnreadable);
}

// What one reading may cost: each row serves a sitemap that passes a limit.
struct LimitCase {
  const char* name;
  Response response;
  std::uint64_t maxBytes;
  SitemapProblem::Code expected;
};

Response GeneratedSitemap(std::uint64_t bytes, bool declaredLength) {
  Response response;
  response.generatedBodyBytes = bytes;
  response.generatedPattern = "https://s/page.html\n";
  if (!declaredLength) response.headerLines = {"Connection: close", "Transfer-Encoding: identity"};
  return response;
}

class SitemapLimitTest : public ReadSitemapTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(SitemapLimitTest, RefusedWhileArriving) {
  const LimitCase& c = GetParam();
  m_server.Route("/sitemap.txt",
                 [response = c.response](const RecordedRequest&) { return response; });
  SitemapOptions options;
  options.maxBytes = c.maxBytes;
  const auto start = std::chrono::steady_clock::now();
  const SitemapResult result = ReadSitemap(m_server.Url("/sitemap.txt"), options);
  // Far less than it would take to receive the whole document.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(result.sourceRead);
  EXPECT_TRUE(result.urls.empty());
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].code, c.expected) << result.problems[0].message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SitemapLimitTest,
    testing::Values(LimitCase{"GigabyteDeclared", GeneratedSitemap(std::uint64_t{1} << 30, true),
                              1 << 20, SitemapProblem::Code::kTooLarge},
                    LimitCase{"SixHundredMegabytesStreamed",
                              GeneratedSitemap(std::uint64_t{600} << 20, false), 1 << 20,
                              SitemapProblem::Code::kTooLarge},
                    LimitCase{"GzipBombInflatesPastTheLimit",
                              Response::Ok(Gzip(std::string(8 << 20, '\n')), "application/gzip"),
                              1 << 20, SitemapProblem::Code::kTooLarge}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(ReadSitemapTest, IndexOfLargeChildrenStopsAtTheTotalLimit) {
  // Each child a url set of about 1.5 MB; the total allows four of them.
  std::vector<std::string> locs;
  for (int i = 0; i < 40000; ++i) locs.push_back("https://s/" + std::to_string(i));
  const std::string child = UrlSet(locs);
  std::string index = "<sitemapindex>";
  for (int i = 0; i < 20; ++i) {
    const std::string path = "/child" + std::to_string(i) + ".xml";
    Serve(path, child);
    index += "<sitemap><loc>" + m_server.Url(path) + "</loc></sitemap>";
  }
  Serve("/index.xml", index + "</sitemapindex>");
  SitemapOptions options;
  options.maxBytes = 2 * child.size();
  options.maxTotalBytes = 4 * child.size() + 2 * index.size();
  const SitemapResult result = ReadSitemap(m_server.Url("/index.xml"), options);
  EXPECT_TRUE(result.sourceRead);
  EXPECT_EQ(result.urls.size(), 4 * locs.size());
  ASSERT_EQ(result.problems.size(), 16u);
  for (const SitemapProblem& problem : result.problems) {
    EXPECT_EQ(problem.code, SitemapProblem::Code::kTooLarge) << problem.message;
  }
}

TEST_F(ReadSitemapTest, AddressesHoldingControlBytesAreSkipped) {
  Serve("/s.xml", UrlSet({"https://s/a&#13;&#10;X-Injected: 1", "https://s/b"}));
  const SitemapResult result = ReadSitemap(m_server.Url("/s.xml"));
  EXPECT_EQ(result.urls, (text::TextList{"https://s/b"}));
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].code, SitemapProblem::Code::kSkipped);
}

// Only page addresses are pushed: the rest is left out, counted in one
// problem. A character the code page lacks stays, percent-encoded.
TEST_F(ReadSitemapTest, EntriesThatAreNoPageAddressesAreLeftOutAndCounted) {
  Serve("/s.xml", UrlSet({"https://s/a", "mailto:me@s.cn", "ftp://s/f", "/relative",
                          "HTTPS://s/upper", "https://s/a\xF0\x9F\x98\x80"}));
  const SitemapResult result = ReadSitemap(m_server.Url("/s.xml"));
  EXPECT_EQ(result.urls,
            (text::TextList{"https://s/a", "HTTPS://s/upper", "https://s/a%F0%9F%98%80"}));
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].code, SitemapProblem::Code::kSkipped);
  EXPECT_NE(result.problems[0].message.find(
                "3 addresses that are not http or https addresses were left out"),
            std::string::npos)
      << result.problems[0].message;
}

#ifndef _WIN32
// A device or a pipe given as the sitemap is refused at once: /dev/zero would
// be read until the memory is gone, a pipe no one writes to waited for.
TEST(ReadSitemapFileTest, DevicesAndPipesAreRefused) {
  loopback::TempDir dir;
  const std::filesystem::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name :
       {std::string("/dev/zero"), fifo.string(), dir.Path().string()}) {
    const SitemapResult result = ReadSitemap(name);
    EXPECT_FALSE(result.sourceRead) << name;
    ASSERT_EQ(result.problems.size(), 1u) << name;
    EXPECT_EQ(result.problems[0].message,
              name + ": not a regular file (a folder, a device or a pipe)");
  }
}
#endif

TEST(ReadSitemapFileTest, FileOverTheLimitIsNotRead) {
  loopback::TempDir dir;
  const auto file = dir.Write("big.txt", std::string(5000, 'x'));
  SitemapOptions options;
  options.maxBytes = 4000;
  const SitemapResult result = ReadSitemap(text::PathToUtf8(file), options);
  EXPECT_FALSE(result.sourceRead);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].code, SitemapProblem::Code::kTooLarge);
}

}  // namespace
}  // namespace corvanel::crawler
