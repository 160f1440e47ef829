/*
 * Runs whole crawls against loopback servers and compares the listed addresses, the verdicts and
 * the requests received with what the test site should give. TestSite keeps one map of pages that
 * both answers the requests and yields the expected list, so adding a page changes the two
 * together. Verdicts gathers what the crawl reports while it runs and is read after the crawl
 * returns. The later tests build small servers of their own for start failures, hosts, encodings,
 * rate limits and pacing, and keep what their handlers share under a lock where requests overlap.
 */
#include "crawler/WholeSiteCrawl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loopback/LoopbackServer.h"

namespace corvanel::crawler {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;

// RFC 3986 section 5.4's examples, each with where it leads on this site
// (written out by hand from the RFC, the base http://a/b/c/d;p?q being the
// site's /b/c/d;p?q); "" for a reference that leaves the site.
struct Reference {
  const char* reference;
  // Holds no fragment, since that is not sent to a server: "g?y#s" leads to "/b/c/g?y".
  const char* target;
};
// Several rows share a target, such as "g", "./g" and "g#s", so the page linking them all also
// tests that an address is fetched and listed once.
constexpr Reference kReferences[] = {
    {"g:h", ""},
    {"g", "/b/c/g"},
    {"./g", "/b/c/g"},
    {"g/", "/b/c/g/"},
    {"/g", "/g"},
    {"//g", ""},
    {"?y", "/b/c/d;p?y"},
    {"g?y", "/b/c/g?y"},
    {"#s", "/b/c/d;p?q"},
    {"g#s", "/b/c/g"},
    {"g?y#s", "/b/c/g?y"},
    {";x", "/b/c/;x"},
    {"g;x", "/b/c/g;x"},
    {"g;x?y#s", "/b/c/g;x?y"},
    {"", "/b/c/d;p?q"},
    {".", "/b/c/"},
    {"./", "/b/c/"},
    {"..", "/b/"},
    {"../", "/b/"},
    {"../g", "/b/g"},
    {"../..", "/"},
    {"../../", "/"},
    {"../../g", "/g"},
    {"../../../g", "/g"},
    {"../../../../g", "/g"},
    {"/./g", "/g"},
    {"/../g", "/g"},
    {"g.", "/b/c/g."},
    {".g", "/b/c/.g"},
    {"g..", "/b/c/g.."},
    {"..g", "/b/c/..g"},
    {"./../g", "/b/g"},
    {"./g/.", "/b/c/g/"},
    {"g/./h", "/b/c/g/h"},
    {"g/../h", "/b/c/h"},
    {"g;x=1/./y", "/b/c/g;x=1/y"},
    {"g;x=1/../y", "/b/c/y"},
    {"g?y/./x", "/b/c/g?y/./x"},
    {"g?y/../x", "/b/c/g?y/../x"},
    {"g#s/./x", "/b/c/g"},
    {"g#s/../x", "/b/c/g"},
    {"http:g", ""},
};

// One page of the test site and what it is.
struct Page {
  // Matched byte for byte with the request, so it must be written in the escaped form the crawler
  // sends, such as "/spaced%20page.html".
  std::string target;  // path and query, as requested
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  // Put into the page without escaping, so an ampersand that should be a character reference has
  // to be written as one here.
  std::vector<std::string> links{};  // hrefs as written on the page
  std::string head{};                // extra markup in <head>
  std::vector<std::string> headers{};
  std::string redirect{};  // Location, for a 3xx
  // What the test expects of it, written from the properties above.
  bool robotsDisallowed = false;
  // Neither flag changes what the server answers. The robots.txt route and the filter in Options
  // do the blocking, so a page's flags must be kept in step with those two.
  bool excluded = false;
};

// Links are written in the order given, inside double quotes, so a link must not contain a double
// quote itself. The extra head markup comes before them, where a base element or a robots meta
// belongs.
std::string Html(const Page& page) {
  std::string html = "<!DOCTYPE html><html><head><title>t</title>" + page.head + "</head><body>";
  for (const std::string& link : page.links) html += "<a href=\"" + link + "\">x</a>\n";
  // Links a browser never follows: in a comment and in a script.
  html +=
      "<!-- <a href=\"/in-comment\">no</a> --><script>var s='<a href=\"/in-script\">';</script>";
  return html + "</body></html>";
}

// The default handler captures this, so an object must stay where it was built for as long as its
// server runs. The pages are filled in by the constructor and only read afterwards.
class TestSite {
 public:
  TestSite() {
    // The root links most pages directly. Those it does not link can be reached only through a
    // redirect, a canonical address or another page, which makes their presence in the list a test
    // of that path.
    Add({.target = "/",
         .links = {"b/c/d;p?q",
                   "/redirect-me",
                   "/redirect-away",
                   "/missing",
                   "/noindex-meta",
                   "/noindex-header",
                   "/spider-noindex",
                   "/canonical-self",
                   "/canonical-other",
                   "/private/secret",
                   "/private/open",
                   "/image.png",
                   "/limited",
                   "http://other.invalid/x",
                   "mailto:someone@example.com",
                   "javascript:void(0)",
                   "#top",
                   "/excluded/page",
                   "/based/page",
                   "/Index.html?utm=1&amp;b=2",
                   "  /spaced page.html  ",
                   "/canonical-back",
                   "/doc.pdf",
                   "/doc-copy.pdf"}});
    std::vector<std::string> rfc;
    for (const Reference& reference : kReferences) rfc.emplace_back(reference.reference);
    // Links the RFC references from the page whose address has the same path and query as the
    // RFC's base.
    Add({.target = "/b/c/d;p?q", .links = rfc});
    for (const Reference& reference : kReferences) {
      // References leaving the site need no page. "/" and "/b/c/d;p?q" are already in the map with
      // their links, and a target shared by several rows is added once.
      if (*reference.target != '\0' && !m_pages.contains(reference.target)) {
        Add({.target = reference.target});
      }
    }
    // The Location is relative on purpose: resolved against "/redirect-me" it gives
    // "/redirect-target", which nothing else links.
    Add({.target = "/redirect-me", .status = 301, .redirect = "redirect-target"});
    Add({.target = "/redirect-target"});
    Add({.target = "/redirect-away", .status = 302, .redirect = "http://elsewhere.invalid/"});
    Add({.target = "/missing", .status = 404});
    // The page itself must stay out of the list while its link is followed, since
    // "/found-via-noindex" is linked nowhere else.
    Add({.target = "/noindex-meta",
         .links = {"/found-via-noindex"},
         .head = "<meta name=\"robots\" content=\"noindex, follow\">"});
    Add({.target = "/found-via-noindex"});
    Add({.target = "/noindex-header", .headers = {"X-Robots-Tag: noindex"}});
    // The rule is aimed at one spider by name and written in capitals, so both the name and the
    // value have to match regardless of case.
    Add({.target = "/spider-noindex", .head = "<META NAME=\"Baiduspider\" CONTENT=\"NOINDEX\">"});
    Add({.target = "/canonical-self", .head = "<link rel=\"canonical\" href=\"/canonical-self\">"});
    // The attributes come in the other order, one single-quoted and one without quotes, and the
    // address is relative. The target is named only here, so the crawl has to fetch canonical
    // addresses too.
    Add({.target = "/canonical-other", .head = "<link href='canonical-target' rel=canonical>"});
    Add({.target = "/canonical-target"});
    // Its canonical address redirects back to it: it names itself.
    Add({.target = "/canonical-back", .head = "<link rel=\"canonical\" href=\"/canonical-old\">"});
    Add({.target = "/canonical-old", .status = 301, .redirect = "/canonical-back"});
    Add({.target = "/doc.pdf", .type = "application/pdf"});
    // A PDF has no head to hold a link element, so its canonical address comes in the Link header.
    Add({.target = "/doc-copy.pdf",
         .type = "application/pdf",
         .headers = {"Link: </doc.pdf>; rel=\"canonical\""}});
    Add({.target = "/private/secret", .robotsDisallowed = true});
    // Lies under the disallowed "/private/" but is opened again by the longer Allow rule in
    // robots.txt.
    Add({.target = "/private/open"});
    Add({.target = "/image.png", .type = "image/png"});
    Add({.target = "/limited"});
    Add({.target = "/excluded/page", .excluded = true});
    // The base element moves "rel.html" to "/elsewhere/rel.html"; resolved against the page's own
    // address it would be "/based/rel.html", which answers 404.
    Add({.target = "/based/page", .links = {"rel.html"}, .head = "<base href=\"/elsewhere/\">"});
    Add({.target = "/elsewhere/rel.html"});
    Add({.target = "/Index.html?utm=1&b=2"});
    Add({.target = "/spaced%20page.html"});

    // The group for all agents forbids everything, so a crawl that obeyed it instead of the
    // Baiduspider group would list nothing.
    m_server.Route("/robots.txt", [](const RecordedRequest&) {
      return Response::Ok(
          "User-agent: *\nDisallow: /\n\nUser-agent: Baiduspider\nDisallow: /private/\n"
          "Allow: /private/open\n",
          "text/plain");
    });
    m_server.SetDefaultHandler([this](const RecordedRequest& request) {
      // The counter moves only for "/limited", because the path is compared first. The first
      // request gets the 429 and the retry falls through to the page.
      if (request.Path() == "/limited" && m_limitedAnswers++ == 0) {
        Response limited = Response::WithStatus(429, "slow down");
        limited.headerLines.push_back("Retry-After: 1");
        return limited;
      }
      // The lookup includes the query and does no normalizing, so an address the crawler sends in
      // the wrong form gets a 404 and goes missing from the list.
      const auto found = m_pages.find(request.target);
      if (found == m_pages.end()) return Response::WithStatus(404, "not here");
      const Page& page = found->second;
      Response response =
          Response::Ok(page.type.starts_with("text/html") ? Html(page) : "bytes", page.type);
      // Overrides the 200 that Ok set, so redirects and the missing page still carry an HTML body.
      response.status = page.status;
      for (const std::string& header : page.headers) response.headerLines.push_back(header);
      if (!page.redirect.empty()) response.headerLines.push_back("Location: " + page.redirect);
      return response;
    });
  }

  std::string Url(std::string_view target) const { return m_server.Url(target); }
  LoopbackServer& Server() { return m_server; }
  const std::map<std::string, Page>& Pages() const { return m_pages; }

 private:
  void Add(Page page) {
    // The key is copied first because page is moved from in the next statement. If the target
    // already has a page, emplace keeps the old one.
    std::string target = page.target;
    m_pages.emplace(std::move(target), std::move(page));
  }

  std::map<std::string, Page> m_pages;
  // Atomic because requests can be handled at the same time.
  std::atomic<int> m_limitedAnswers{0};
  // Declared last so that it is destroyed first, before the pages and the counter its handler
  // uses.
  LoopbackServer m_server;
};

// Records what the crawl tells.
class Verdicts : public CrawlObserver {
 public:
  void OnPageFetched(std::string_view, int, std::size_t) override {}
  void OnListGrown(std::size_t) override {}
  void OnAddressJudged(const AddressVerdict& verdict) override {
    std::lock_guard lock(m_mutex);
    // The address is copied into the key, and a later verdict on the same address replaces the
    // earlier one.
    m_verdicts[std::string(verdict.address)] = verdict.verdict;
  }
  void OnCrawlNotice(std::string_view notice) override {
    std::lock_guard lock(m_mutex);
    m_notices.emplace_back(notice);
  }
  // Reads without the lock, so it may be called only once the crawl has returned. An address that
  // was not judged makes at() throw, which fails the test.
  Verdict Of(const std::string& address) const { return m_verdicts.at(address); }
  const std::vector<std::string>& Notices() const { return m_notices; }

 private:
  std::mutex m_mutex;
  std::map<std::string, Verdict> m_verdicts;
  std::vector<std::string> m_notices;
};

// Common settings for the tests: PDFs are listed besides HTML, and an address with "/excluded/"
// anywhere in it is left out. The observer may be null; otherwise it has to outlive the crawl, as
// only its pointer is kept.
WholeSiteOptions Options(CrawlObserver* observer) {
  WholeSiteOptions options;
  options.crawl.observer = observer;
  options.listedTypes = {"application/pdf"};
  options.excluded = [](std::string_view address) {
    return address.find("/excluded/") != std::string_view::npos;
  };
  return options;
}

TEST(WholeSiteCrawlTest, ListsEveryPageWorthIndexingOnceAtItsAddress) {
  TestSite site;
  Verdicts verdicts;
  const WholeSiteResult result = CrawlWholeSite(site.Url("/"), Options(&verdicts));
  ASSERT_EQ(result.end, WholeSiteResult::End::kComplete);

  // The list written from the pages' properties: every 200 HTML (or PDF)
  // page that is not noindex, not disallowed, not excluded, canonical to itself.
  std::set<std::string> expected;
  // Works out the expected list from the page properties alone, without asking the crawler, so the
  // two sides cannot share a mistake in address handling.
  for (const auto& [target, page] : site.Pages()) {
    const auto header = [&page](std::string_view name) {
      return std::any_of(page.headers.begin(), page.headers.end(),
                         [name](const std::string& line) { return line.starts_with(name); });
    };
    // Leaving off the first letter lets one search match "noindex" whatever the case of its n; the
    // second search covers the form in capitals.
    const bool noindex = page.head.find("oindex") != std::string::npos ||
                         page.head.find("OINDEX") != std::string::npos || header("X-Robots-Tag");
    // Only "/canonical-other" names "canonical-target". "/canonical-back" names an address that
    // redirects back to it, so it counts as its own and is expected in the list.
    const bool canonicalElsewhere =
        page.head.find("canonical-target") != std::string::npos || header("Link");
    const bool listedType = page.type.starts_with("text/html") || page.type == "application/pdf";
    if (page.status == 200 && listedType && !noindex && !canonicalElsewhere &&
        !page.robotsDisallowed && !page.excluded) {
      expected.insert(site.Url(target));
    }
  }
  const std::set<std::string> listed(result.urls.begin(), result.urls.end());
  EXPECT_EQ(listed, expected);
  // The set comparison above hides repeats, so the sizes are compared as well.
  EXPECT_EQ(listed.size(), result.urls.size()) << "an address listed twice";

  // Each page fetched once (the rate-limited one twice), nothing disallowed,
  // excluded or only in a comment or script.
  std::map<std::string, int> requested;
  const std::vector<RecordedRequest> requests = site.Server().Requests();
  // Counts robots.txt too, which must also be fetched exactly once.
  for (const RecordedRequest& request : requests) ++requested[request.target];
  for (const auto& [target, count] : requested) {
    EXPECT_EQ(count, target == "/limited" ? 2 : 1) << target;
  }
  // The first two are blocked by rules and the last two stand only in the comment and script that
  // Html adds to the pages.
  for (const char* never : {"/private/secret", "/excluded/page", "/in-comment", "/in-script"}) {
    EXPECT_FALSE(requested.contains(never)) << never;
  }
  // Distinct pages: robots.txt is none, and a retry fetches no new page.
  EXPECT_EQ(result.fetches, requests.size() - 2);

  EXPECT_EQ(verdicts.Of(site.Url("/redirect-me")), Verdict::kRedirect);
  // The verdict belongs to the address that redirects, and it is the redirect's destination that
  // makes it off-site.
  EXPECT_EQ(verdicts.Of(site.Url("/redirect-away")), Verdict::kOffSite);
  EXPECT_EQ(verdicts.Of(site.Url("/missing")), Verdict::kNotFound);
  EXPECT_EQ(verdicts.Of(site.Url("/noindex-meta")), Verdict::kNoindex);
  EXPECT_EQ(verdicts.Of(site.Url("/noindex-header")), Verdict::kNoindex);
  EXPECT_EQ(verdicts.Of(site.Url("/spider-noindex")), Verdict::kNoindex);
  EXPECT_EQ(verdicts.Of(site.Url("/canonical-other")), Verdict::kCanonical);
  EXPECT_EQ(verdicts.Of(site.Url("/canonical-back")), Verdict::kListed);
  EXPECT_EQ(verdicts.Of(site.Url("/doc-copy.pdf")), Verdict::kCanonical);
  EXPECT_EQ(verdicts.Of(site.Url("/private/secret")), Verdict::kRobots);
  EXPECT_EQ(verdicts.Of(site.Url("/image.png")), Verdict::kNotHtml);
  EXPECT_EQ(verdicts.Of(site.Url("/excluded/page")), Verdict::kExcluded);
  EXPECT_EQ(verdicts.Of(site.Url("/limited")), Verdict::kListed);
  EXPECT_TRUE(std::any_of(
      verdicts.Notices().begin(), verdicts.Notices().end(),
      [](const std::string& notice) { return notice.find("HTTP 429") != std::string::npos; }));
}

TEST(WholeSiteCrawlTest, TheOrderIsTheOrderPagesWereFoundInWhateverTheConnections) {
  // Two sites rather than one, because the 429 for "/limited" is given once per site and both
  // crawls should meet it.
  TestSite one;
  TestSite many;
  WholeSiteOptions single = Options(nullptr);
  single.crawl.concurrency = 1;
  WholeSiteOptions eight = Options(nullptr);
  eight.crawl.concurrency = 8;
  const WholeSiteResult a = CrawlWholeSite(one.Url("/"), single);
  const WholeSiteResult b = CrawlWholeSite(many.Url("/"), eight);
  // Stops the test here on a mismatch, since the loop indexes both lists by the first one's size.
  ASSERT_EQ(a.urls.size(), b.urls.size());
  for (std::size_t i = 0; i < a.urls.size(); ++i) {
    // The two servers differ only in their ports.
    EXPECT_EQ(a.urls[i].substr(a.urls[i].find('/', 8)), b.urls[i].substr(b.urls[i].find('/', 8)));
  }
  EXPECT_EQ(a.urls.front(), one.Url("/"));
}

// In this mode the answer no longer decides: missing, redirecting, noindex and robots-blocked
// addresses are all listed. The caller's exclusion still holds.
TEST(WholeSiteCrawlTest, AllAddressesListsWhatTheSiteLinksWhateverItsAnswer) {
  TestSite site;
  WholeSiteOptions options = Options(nullptr);
  options.allAddresses = true;
  const WholeSiteResult result = CrawlWholeSite(site.Url("/"), options);
  const std::set<std::string> listed(result.urls.begin(), result.urls.end());
  for (const char* target : {"/missing", "/redirect-me", "/noindex-meta", "/image.png",
                             "/private/secret", "/canonical-other"}) {
    EXPECT_TRUE(listed.contains(site.Url(target))) << target;
  }
  EXPECT_FALSE(listed.contains(site.Url("/excluded/page")));
}

TEST(WholeSiteCrawlTest, BoundsArewhatTheyNameAndNamed) {
  TestSite site;
  WholeSiteOptions options = Options(nullptr);
  // The site has far more than three pages, so the limit is certain to be met. Exactly three are
  // fetched and the addresses left over are counted under their own verdict.
  options.maxPages = 3;
  const WholeSiteResult bounded = CrawlWholeSite(site.Url("/"), options);
  EXPECT_EQ(bounded.end, WholeSiteResult::End::kMaxPages);
  EXPECT_EQ(bounded.fetches, 3u);
  EXPECT_GT(bounded.verdicts[static_cast<std::size_t>(Verdict::kBeyondMaxPages)], 0u);

  TestSite shallow;
  WholeSiteOptions top = Options(nullptr);
  // Depth 0 is the start page alone. Stopping there counts as a complete crawl, unlike the page
  // limit, and the links not followed are only counted.
  top.maxDepth = 0;
  const WholeSiteResult start = CrawlWholeSite(shallow.Url("/"), top);
  EXPECT_EQ(start.end, WholeSiteResult::End::kComplete);
  EXPECT_EQ(start.urls, text::TextList{shallow.Url("/")});
  EXPECT_GT(start.beyondDepth, 10u);
}

TEST(WholeSiteCrawlTest, OnlyUnderTheSitesFolder) {
  TestSite site;
  // The folder is the start address up to its last slash, here "/b/c/". The page also links
  // upwards, as with "../g" to "/b/g", and those must not be listed.
  const WholeSiteResult result = CrawlWholeSite(site.Url("/b/c/d;p?q"), Options(nullptr));
  for (const text::Text& url : result.urls) {
    EXPECT_TRUE(url.starts_with(site.Url("/b/c/"))) << url;
  }
  // Without this an empty list would pass the loop above.
  EXPECT_FALSE(result.urls.empty());
}

struct StartCase {
  const char* name;
  // What "/" answers; it does not matter to the case that starts at "/forbidden".
  Response answer;
  const char* start;    // the start page's path
  const char* problem;  // what the reason says
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartPageTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartPageTest, AStartPageThatGivesNoPageFailsTheCrawl) {
  LoopbackServer server;
  // Copied so that the handler owns its answer and can give it again for each request.
  const Response answer = GetParam().answer;
  server.Route("/", [answer](const RecordedRequest&) { return answer; });
  server.Route("/robots.txt", [](const RecordedRequest&) {
    return Response::Ok("User-agent: Baiduspider\nDisallow: /forbidden\n", "text/plain");
  });
  // Answers 200, so the crawl can fail there only because of robots.txt, not because of the page.
  server.Route("/forbidden", [](const RecordedRequest&) { return Response::Ok("x"); });
  const std::string start = server.Url(GetParam().start);
  const WholeSiteResult result = CrawlWholeSite(start, Options(nullptr));
  EXPECT_EQ(result.end, WholeSiteResult::End::kStartFailed);
  EXPECT_TRUE(result.urls.empty());
  EXPECT_NE(result.startProblem.find(GetParam().problem), std::string::npos) << result.startProblem;
}

// "/gone" has no route, so that case relies on the server answering 404 for it and on the reason
// naming the final status rather than the 302.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPageTest,
    testing::Values(StartCase{"NotFound", Response::WithStatus(404), "/", "HTTP 404"},
                    StartCase{"ServerError", Response::WithStatus(500), "/", "HTTP 500"},
                    StartCase{"ClosedWithoutAnswer", Response::Close(), "/", "no answer"},
                    StartCase{"RedirectToMissing", Response::Redirect(302, "/gone"), "/",
                              "HTTP 404"},
                    StartCase{"ForbiddenByRobots", Response::Ok("x"), "/forbidden", "robots.txt"}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(WholeSiteCrawlTest, AnExcludedStartPageFailsTheCrawl) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("<a href=/a>a</a>"); });
  WholeSiteOptions options = Options(nullptr);
  // Excludes everything, the start page included. The filter must be applied before any request,
  // even the one for robots.txt, hence the count of 0 below.
  options.excluded = [](std::string_view) { return true; };
  const WholeSiteResult result = CrawlWholeSite(server.Url("/"), options);
  EXPECT_EQ(result.end, WholeSiteResult::End::kStartFailed);
  EXPECT_NE(result.startProblem.find("exclusion"), std::string::npos) << result.startProblem;
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(WholeSiteCrawlTest, ASiteThatIsDownFailsWithTheReason) {
  std::string address;
  {
    // Lives just long enough to give an address with a real port. Once the block ends nothing
    // listens there, and robots.txt, being asked for first, is what the reason names.
    LoopbackServer server;
    address = server.Url("/");
  }
  const WholeSiteResult result = CrawlWholeSite(address, Options(nullptr));
  EXPECT_EQ(result.end, WholeSiteResult::End::kStartFailed);
  EXPECT_NE(result.startProblem.find("robots.txt could not be fetched"), std::string::npos)
      << result.startProblem;
}

TEST(WholeSiteCrawlTest, TheStartPagesRedirectDecidesTheSite) {
  LoopbackServer server;
  const std::string port = std::to_string(server.Port());
  server.Route("/", [&](const RecordedRequest& request) {
    if (request.Header("Host").value_or("").starts_with("localhost")) {
      return Response::Redirect(301, "http://127.0.0.1:" + port + "/home");
    }
    return Response::Ok("<a href=/home>home</a>");
  });
  server.Route("/home",
               [](const RecordedRequest&) { return Response::Ok("<a href=\"/about\">a</a>"); });
  server.Route("/about", [](const RecordedRequest&) { return Response::Ok("about"); });
  const WholeSiteResult result = CrawlWholeSite("http://localhost:" + port + "/", Options(nullptr));
  EXPECT_EQ(result.end, WholeSiteResult::End::kComplete);
  EXPECT_EQ(result.urls, (text::TextList{server.Url("/home"), server.Url("/about")}));
}

TEST(WholeSiteCrawlTest, SubdomainsOnlyWhenAsked) {
  LoopbackServer server;
  const std::string port = std::to_string(server.Port());
  // The same handler serves both host names and robots.txt, whose text "post" contains no rule.
  // Its answers do not depend on earlier requests, so the server can be crawled twice.
  server.SetDefaultHandler([port](const RecordedRequest& request) {
    if (request.Path() == "/") {
      return Response::Ok("<a href=\"http://blog.example.localhost:" + port + "/post\">p</a>");
    }
    return Response::Ok("post");
  });
  const std::string site = "http://example.localhost:" + port + "/";
  // By default a subdomain is another site, so the link to the blog host is dropped.
  EXPECT_EQ(CrawlWholeSite(site, Options(nullptr)).urls, text::TextList{site});
  WholeSiteOptions options = Options(nullptr);
  options.includeSubdomains = true;
  EXPECT_EQ(CrawlWholeSite(site, options).urls,
            (text::TextList{site, "http://blog.example.localhost:" + port + "/post"}));
}

TEST(WholeSiteCrawlTest, TheHostTheSiteIsRegisteredUnderIsItsOwn) {
  // Both names serve the site; its links and canonical addresses name the
  // one it is registered under, and /moved on www redirects there.
  LoopbackServer server;
  const std::string port = std::to_string(server.Port());
  const std::string registered = "http://example.localhost:" + port;
  server.SetDefaultHandler([registered](const RecordedRequest& request) {
    if (request.Path() == "/robots.txt") return Response::WithStatus(404);
    if (request.Path() == "/moved") return Response::Redirect(301, registered + "/");
    return Response::Ok("<link rel=\"canonical\" href=\"" + registered + request.Path() +
                        "\"><a href=\"" + registered + "/a\">a</a>");
  });
  const std::string site = "http://www.example.localhost:" + port + "/";
  // Without the setting the start page's canonical address points to another host, so nothing on
  // www is listed.
  EXPECT_EQ(CrawlWholeSite(site, Options(nullptr)).urls, text::TextList{});

  WholeSiteOptions options = Options(nullptr);
  // Written with a capital to show that the host is compared regardless of case.
  options.registeredHost = "Example.localhost:" + port;
  // Marks where the requests of the next crawl begin, leaving out those of the crawl above.
  const std::size_t before = server.RequestCount();
  EXPECT_EQ(CrawlWholeSite(site, options).urls, (text::TextList{site, site + "a"}));
  // Taken before the last crawl, which does go to the registered host and would fail the loop
  // below.
  const std::vector<RecordedRequest> requests = server.Requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    EXPECT_TRUE(requests[i].Header("Host").value_or("").starts_with("www.")) << requests[i].target;
  }
  // A redirect is the site's word on where a page is: followed as it is.
  EXPECT_EQ(CrawlWholeSite(site + "moved", options).urls,
            (text::TextList{registered + "/", registered + "/a"}));
}

// Links of a GBK page are sent as a browser sends them: the path in UTF-8,
// the query in the page's own bytes. The header names the encoding of "/",
// a <meta> that of "/meta".
TEST(WholeSiteCrawlTest, LinksOfAGbkPageAsABrowserSendsThem) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest& request) {
    if (request.target == "/") {
      // The four path bytes must arrive as six UTF-8 bytes, while the two in the query are escaped
      // as they stand.
      return Response::Ok("<a href=\"/\xD0\xC2\xCE\xC5.html?q=\xD0\xC2\">n</a><a href=/meta>m</a>",
                          "text/html; charset=GBK");
    }
    // This header gives no charset, so the meta element has to decide. If the encoding were
    // missed, the link would be requested in another form and get the 404 below.
    if (request.target == "/meta") {
      return Response::Ok("<meta charset=gb2312><a href=\"\xD6\xD0\xCE\xC4/\">z</a>", "text/html");
    }
    if (request.target == "/%E6%96%B0%E9%97%BB.html?q=%D0%C2" ||
        request.target == "/%E4%B8%AD%E6%96%87/") {
      return Response::Ok("page");
    }
    return Response::WithStatus(404);
  });
  // Follows the order of discovery: both links of "/" come before the one found on "/meta".
  EXPECT_EQ(CrawlWholeSite(server.Url("/"), Options(nullptr)).urls,
            (text::TextList{server.Url("/"), server.Url("/%E6%96%B0%E9%97%BB.html?q=%D0%C2"),
                            server.Url("/meta"), server.Url("/%E4%B8%AD%E6%96%87/")}));
}

TEST(WholeSiteCrawlTest, TenRateLimitedAnswersInARowStopTheCrawl) {
  LoopbackServer server;
  // Everything but "/" is limited, robots.txt included, so no good answer ever interrupts the row
  // of 429s. Twelve links are enough to reach ten, and a Retry-After of 0 keeps the test from
  // waiting.
  server.SetDefaultHandler([](const RecordedRequest& request) {
    if (request.Path() == "/") {
      std::string links;
      for (int i = 0; i < 12; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">x</a>";
      return Response::Ok(links);
    }
    Response limited = Response::WithStatus(429);
    limited.headerLines.push_back("Retry-After: 0");
    return limited;
  });
  Verdicts verdicts;
  WholeSiteOptions options = Options(&verdicts);
  const WholeSiteResult result = CrawlWholeSite(server.Url("/"), options);
  EXPECT_EQ(result.end, WholeSiteResult::End::kRateLimited);
  // The start page was answered before the limit set in, so it stays listed although the crawl was
  // cut short.
  EXPECT_EQ(result.urls, text::TextList{server.Url("/")});
  EXPECT_TRUE(std::any_of(
      verdicts.Notices().begin(), verdicts.Notices().end(),
      [](const std::string& notice) { return notice.find("rate limit") != std::string::npos; }));
  // The connections were halved to one: the site saw one request at a time.
  EXPECT_LE(server.RequestCount(), 1u + 1u + 10u + 4u);
}

TEST(WholeSiteCrawlTest, ARateLimitHalvesTheConnectionsAndCleanAnswersGrowThemBack) {
  LoopbackServer server;
  // Guards the three variables below, which handlers running at the same time share with the test.
  std::mutex mutex;
  int inFlight = 0;
  std::vector<int> seen;  // requests in flight when each page's request arrived
  // The index in seen of the request that got the 429. 0 also means that none has yet, which works
  // because "/p10" is not the first page requested; the assertion after the crawl confirms it.
  std::size_t limitedAt = 0;
  server.SetDefaultHandler([&](const RecordedRequest& request) {
    if (request.Path() == "/robots.txt") return Response::WithStatus(404);
    if (request.Path() == "/") {
      std::string links;
      // Enough pages to leave room after the 429 for two rounds of 50 clean answers.
      for (int i = 0; i < 200; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">x</a>";
      return Response::Ok(links);
    }
    bool limit = false;
    {
      std::lock_guard lock(mutex);
      seen.push_back(++inFlight);
      if (request.Path() == "/p10" && limitedAt == 0) {
        limitedAt = seen.size() - 1;
        limit = true;
      }
    }
    // Holds the request open, outside the lock, so that others can arrive meanwhile and be
    // counted. Without the pause requests might hardly overlap and the counts would say little.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    {
      std::lock_guard lock(mutex);
      // Done before the answer is returned, so the request that follows on a freed connection is
      // not counted on top of this one.
      --inFlight;
    }
    if (!limit) return Response::Ok("page");
    Response limited = Response::WithStatus(429);
    limited.headerLines.push_back("Retry-After: 0");
    return limited;
  });
  WholeSiteOptions options = Options(nullptr);
  options.crawl.concurrency = 4;
  const WholeSiteResult result = CrawlWholeSite(server.Url("/"), options);
  // The start page and its 200 links, "/p10" among them, since it is retried after the 429.
  EXPECT_EQ(result.urls.size(), 201u);

  std::lock_guard lock(mutex);
  ASSERT_GT(limitedAt, 0u);
  // Keeps the windows below inside the vector. With 200 pages and one retry seen holds 201
  // entries, so a limitedAt near 10 passes easily.
  ASSERT_GT(seen.size(), limitedAt + 160);
  // The highest count in the half-open range from one index up to another. With limitedAt at 10
  // the windows below cover entries 0 to 9, 18 to 49 and 140 to the end.
  const auto most = [&](std::size_t from, std::size_t to) {
    return *std::max_element(seen.begin() + static_cast<std::ptrdiff_t>(from),
                             seen.begin() + static_cast<std::ptrdiff_t>(to));
  };
  EXPECT_EQ(most(0, limitedAt), 4);
  // Those started before the 429 came back finish first; then two at a time...
  EXPECT_LE(most(limitedAt + 8, limitedAt + 40), 2) << ::testing::PrintToString(seen);
  // ...until 50 clean answers give one more, and 50 more another.
  EXPECT_GE(most(limitedAt + 130, seen.size()), 3);
}

TEST(WholeSiteCrawlTest, CrawlDelayPacesTheCrawlUnlessARateIsGiven) {
  LoopbackServer server;
  // There is no group for Baiduspider here, so the one for all agents applies, unlike in TestSite.
  server.Route("/robots.txt", [](const RecordedRequest&) {
    return Response::Ok("User-agent: *\nCrawl-delay: 0.3\n", "text/plain");
  });
  server.SetDefaultHandler([](const RecordedRequest& request) {
    if (request.Path() == "/") return Response::Ok("<a href=/a>a</a><a href=/b>b</a>");
    return Response::Ok("page");
  });
  Verdicts verdicts;
  const auto begun = std::chrono::steady_clock::now();
  const WholeSiteResult result = CrawlWholeSite(server.Url("/"), Options(&verdicts));
  // Three pages have two gaps of 0.3 seconds between them, 600 ms in all; the bound leaves 50 ms
  // for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(550));
  EXPECT_EQ(result.urls.size(), 3u);
  EXPECT_FALSE(verdicts.Notices().empty());
}

}  // namespace
}  // namespace corvanel::crawler
