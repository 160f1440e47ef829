#include "crawler/HtmlPage.h"

#include <gtest/gtest.h>

namespace corvanel::crawler {
namespace {

TEST(ReadHtmlTest, TakesTheLinksABrowserFollows) {
  const HtmlFacts facts = ReadHtml(
      "<A HREF=\"/a\">a</A><area href='/b'><a href=/c>c</a><iframe src=\"/d\"></iframe>"
      "<a name=x>no href</a><img src=\"/img.png\"><link rel=stylesheet href=/s.css>"
      "<a data-x='>' href=\"/e\">e</a><a\nhref\n=\n\"/f\">f</a><a href=\"/g?x=1&amp;y=2\">g</a>");
  EXPECT_EQ(facts.links,
            (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e", "/f", "/g?x=1&y=2"}));
}

TEST(ReadHtmlTest, SkipsCommentsScriptsAndStyles) {
  const HtmlFacts facts = ReadHtml(
      "<!-- <a href=\"/no1\"> --><script>document.write('<a href=\"/no2\">')</script>"
      "<style>a[href=\"/no3\"]{}</style><SCRIPT type=x>'</a><a href=/no4>'</SCRIPT><a href=/yes>");
  EXPECT_EQ(facts.links, std::vector<std::string>{"/yes"});
}

TEST(ReadHtmlTest, ReadsBaseCanonicalAndRobots) {
  const HtmlFacts facts = ReadHtml(
      "<head><base href=\" /docs/ \"><base href=/second/>"
      "<link rel=\"alternate canonical\" href=\"/c\"><meta name=robots content=\"index\">"
      "<meta name=\"baiduspider\" content=\"nofollow,noindex\"></head>");
  EXPECT_EQ(facts.baseHref, "/docs/");
  EXPECT_EQ(facts.canonical, "/c");
  EXPECT_TRUE(facts.noindex);
  EXPECT_FALSE(ReadHtml("<meta name=googlebot content=noindex>").noindex);
  EXPECT_TRUE(ReadHtml("<meta content=\"none\" name=\"ROBOTS\">").noindex);
}

TEST(ReadHtmlTest, ReadsTheEncodingThePageNames) {
  EXPECT_EQ(ReadHtml("<meta charset=\"GB2312\"><meta charset=utf-8>").charset, "gb2312");
  EXPECT_EQ(
      ReadHtml("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">").charset,
      "gbk");
  EXPECT_EQ(ReadHtml("<meta name=x content=\"charset=gbk\">").charset, "");
  EXPECT_EQ(CharsetOf("text/html; Charset=\"gb18030\""), "gb18030");
  EXPECT_EQ(CharsetOf("text/html"), "");
  EXPECT_TRUE(IsGbkLabel("x-gbk"));
  EXPECT_FALSE(IsGbkLabel("utf-8"));
}

// "新闻" in GBK is D0 C2 CE C5; in UTF-8, E6 96 B0 E9 97 BB.
TEST(GbkReferenceTest, ThePartBeforeTheQueryInUtf8AsABrowserSendsIt) {
  EXPECT_EQ(GbkReferenceToUtf8("/\xD0\xC2\xCE\xC5.html?q=\xD0\xC2#\xCE\xC5"),
            "/\xE6\x96\xB0\xE9\x97\xBB.html?q=\xD0\xC2#\xCE\xC5");
  EXPECT_EQ(GbkReferenceToUtf8("/a.html?q=\xD0\xC2"), "/a.html?q=\xD0\xC2");
  EXPECT_EQ(GbkReferenceToUtf8("/\xD0.html"), "/\xD0.html");  // a lead byte alone: as it was
}

// A tag the page ends inside (an unclosed quote runs to the end) is dropped,
// as a browser drops it.
TEST(ReadHtmlTest, CutShortPagesEndCleanly) {
  EXPECT_EQ(ReadHtml("<a href=\"/a\">x</a><a href=\"/b>b</a></body></html>").links,
            std::vector<std::string>{"/a"});
  EXPECT_EQ(ReadHtml("<a href=\"/a\">x</a><a href=/b").links, std::vector<std::string>{"/a"});
  EXPECT_TRUE(ReadHtml("<").links.empty());
  EXPECT_TRUE(ReadHtml("<!-- never closed <a href=/x>").links.empty());
}

TEST(RobotsTagTest, NoindexForEverySpiderOrForThisOne) {
  EXPECT_TRUE(RobotsTagSaysNoindex({"noindex"}));
  EXPECT_TRUE(RobotsTagSaysNoindex({"noarchive", "NONE"}));
  EXPECT_TRUE(RobotsTagSaysNoindex({"baiduspider: noindex, nofollow"}));
  EXPECT_FALSE(RobotsTagSaysNoindex({"googlebot: noindex"}));
  EXPECT_FALSE(RobotsTagSaysNoindex({"unavailable_after: 25 Jun 2010 15:00:00 PST"}));
  EXPECT_FALSE(RobotsTagSaysNoindex({}));
}

TEST(HeaderTest, ValuesLinkHeadersAndTypes) {
  const std::string headers =
      "Content-Type: Text/HTML; charset=utf-8\r\nlink: </a.css>; rel=preload, "
      "<https://x/c>; rel=\"canonical\"\r\nX-Robots-Tag: a\r\nx-robots-tag:  b ";
  EXPECT_EQ(HeaderValues(headers, "X-Robots-Tag"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(CanonicalFromLinkHeaders(HeaderValues(headers, "Link")), "https://x/c");
  EXPECT_TRUE(IsHtmlType(HeaderValues(headers, "content-type")[0]));
  EXPECT_TRUE(IsHtmlType("application/xhtml+xml"));
  EXPECT_FALSE(IsHtmlType("text/plain"));
  EXPECT_EQ(MediaType(" Application/PDF ; x=y"), "application/pdf");
}

}  // namespace
}  // namespace corvanel::crawler
