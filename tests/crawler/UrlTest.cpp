/*
 * Feeds fixed strings to the address functions and compares the results with text written out by
 * hand. Two tables drive most of it, one resolving references against a single base and the other
 * normalizing web addresses, with one generated test per row. The remaining tests call the
 * splitting, href-cleaning and origin functions directly. No test depends on another or on any
 * state, so a new case is usually just one more row.
 */
#include "crawler/Url.h"

#include <gtest/gtest.h>

namespace corvanel::crawler {
namespace {

struct Resolution {
  const char* reference;
  const char* expected;
};

// RFC 3986 section 5.4: every normal and abnormal example, against its base.
constexpr Resolution kRfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

class RfcResolutionTest : public testing::TestWithParam<Resolution> {};

// The base has a path parameter and a query so that a row shows which parts survive: "?y" keeps
// "d;p" and replaces "q", while "g" replaces the last segment and loses both.
TEST_P(RfcResolutionTest, ResolvesAsTheRfcSays) {
  EXPECT_EQ(ResolveUri("http://a/b/c/d;p?q", GetParam().reference), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, RfcResolutionTest, testing::ValuesIn(kRfcExamples));

TEST(ResolveUriTest, BaseWithAuthorityAndNoPathMergesUnderTheRoot) {
  // The base path is empty, so there is no last segment to replace and the slash has to be
  // supplied by the merge.
  EXPECT_EQ(ResolveUri("http://a", "b.html"), "http://a/b.html");
  // A reference with no path keeps the base's empty path, so here no slash appears before the
  // query.
  EXPECT_EQ(ResolveUri("http://a?q", "?r"), "http://a?r");
}

TEST(SplitUriTest, TellsAnAbsentPartFromAnEmptyOne) {
  // Both delimiters are present with nothing after them. Comparing the optional with an empty view
  // passes only if it holds a value, so a part wrongly reported as absent fails here.
  const UriParts empty = SplitUri("http://h/p?#");
  EXPECT_EQ(empty.query, std::string_view());
  EXPECT_EQ(empty.fragment, std::string_view());
  const UriParts none = SplitUri("p");
  EXPECT_FALSE(none.scheme.has_value());
  EXPECT_FALSE(none.authority.has_value());
  EXPECT_FALSE(none.query.has_value());
  EXPECT_EQ(none.path, "p");
}

struct Normalization {
  const char* name;
  const char* address;
  const char* expected;  // nullptr: not an http(s) address
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// Normalization. Failures then show the case name instead of a dump of pointers.
void PrintTo(const Normalization& c, std::ostream* os) { *os << c.name; }

class NormalizeTest : public testing::TestWithParam<Normalization> {};

TEST_P(NormalizeTest, GivesTheComparedForm) {
  const Normalization& c = GetParam();
  const std::optional<std::string> normalized = NormalizeWebAddress(c.address);
  if (c.expected == nullptr) {
    // The message is evaluated only when the expectation fails, which is when there is a value to
    // dereference.
    EXPECT_FALSE(normalized.has_value()) << *normalized;
  } else {
    // A wrongly refused address shows up as "(none)" in the failure rather than throwing.
    EXPECT_EQ(normalized.value_or("(none)"), c.expected);
  }
}

// The lambda turns each name into part of the test name, so names must be unique and hold only
// letters, digits and underscores. Decoding depends on the character: %7E and %41 become "~" and
// "A", being unreserved, while %e4 stays escaped and only changes case. Port 99999 is refused
// because ports end at 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    testing::Values(
        Normalization{"Plain", "https://www.example.com/a.html", "https://www.example.com/a.html"},
        Normalization{"SchemeAndHostLowered", "HTTPS://WWW.Example.COM/A.html",
                      "https://www.example.com/A.html"},
        Normalization{"EmptyPathIsRoot", "http://example.com", "http://example.com/"},
        Normalization{"DefaultPortDropped", "http://example.com:80/a", "http://example.com/a"},
        Normalization{"HttpsDefaultPortDropped", "https://example.com:443/",
                      "https://example.com/"},
        Normalization{"OtherPortKept", "http://127.0.0.1:8311/a", "http://127.0.0.1:8311/a"},
        Normalization{"EmptyPortDropped", "http://example.com:/a", "http://example.com/a"},
        Normalization{"FragmentDropped", "http://example.com/a#top", "http://example.com/a"},
        Normalization{"QueryKept", "http://example.com/a?b=1&c", "http://example.com/a?b=1&c"},
        Normalization{"EmptyQueryKept", "http://example.com/a?", "http://example.com/a?"},
        Normalization{"DotSegments", "http://example.com/a/./b/../c", "http://example.com/a/c"},
        Normalization{"EscapesUpperCased", "http://example.com/%e4%b8%ad",
                      "http://example.com/%E4%B8%AD"},
        Normalization{"UnreservedDecoded", "http://example.com/%7Euser/%41",
                      "http://example.com/~user/A"},
        Normalization{"SpaceAndNonAsciiEncoded", "http://example.com/a b/\xE4\xB8\xAD",
                      "http://example.com/a%20b/%E4%B8%AD"},
        Normalization{"LonePercentEncoded", "http://example.com/100%", "http://example.com/100%25"},
        Normalization{"Ipv6PortKept", "http://[::1]:8080/", "http://[::1]:8080/"},
        Normalization{"MailtoRefused", "mailto:a@example.com", nullptr},
        Normalization{"FileRefused", "file:///usr/share/doc/index.html", nullptr},
        Normalization{"RelativeRefused", "/a.html", nullptr},
        Normalization{"NoHostRefused", "http:///a", nullptr},
        Normalization{"BadPortRefused", "http://example.com:99999/", nullptr},
        Normalization{"JavascriptRefused", "javascript:void(0)", nullptr}),
    [](const testing::TestParamInfo<Normalization>& info) { return info.param.name; });

// Character references are decoded in decimal and in hex: 47 and 2F are both the slash. Spaces at
// the ends go, and so do line breaks and tabs inside the address.
TEST(CleanHrefTest, DecodesReferencesAndTrimsAsABrowserDoes) {
  EXPECT_EQ(CleanHref("  a.html?x=1&amp;y=2 "), "a.html?x=1&y=2");
  EXPECT_EQ(CleanHref("a&#47;b&#x2F;c"), "a/b/c");
  EXPECT_EQ(CleanHref("li\nne\t.html"), "line.html");
  EXPECT_EQ(CleanHref("&copy;"), "&copy;");  // not one an address holds: kept
  // One code point above ASCII comes out as its three UTF-8 bytes, not as a percent escape.
  EXPECT_EQ(CleanHref("&#x4E2D;"), "\xE4\xB8\xAD");
  EXPECT_EQ(CleanHref("   "), "");
}

TEST(SplitWebAddressTest, ReadsHostPortAndPath) {
  const auto parts = SplitWebAddress("https://www.example.com:8443/blog/a?x");
  // The lines below dereference the optional, so the test has to stop here if it is empty.
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "www.example.com");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/blog/a");
  EXPECT_EQ(parts->query, std::string_view("x"));
  // With no port written, the scheme supplies it.
  EXPECT_EQ(SplitWebAddress("http://example.com/")->port, 80);
  EXPECT_EQ(OriginOf("https://www.example.com:8443/blog/a?x"), "https://www.example.com:8443");
}

}  // namespace
}  // namespace corvanel::crawler
