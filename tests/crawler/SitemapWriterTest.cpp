#include "crawler/SitemapWriter.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <atomic>
#include <memory>
#include <thread>

#include "crawler/Sitemap.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"

namespace corvanel::crawler {
namespace {

// The structure the sitemap protocol's schema gives the two documents: a url
// set of one or more <url> (a <loc> of at most 2,048 characters, then the
// optional members in their order) and an index of one or more <sitemap>.
constexpr std::string_view kSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"
            targetNamespace="http://www.sitemaps.org/schemas/sitemap/0.9"
            xmlns="http://www.sitemaps.org/schemas/sitemap/0.9" elementFormDefault="qualified">
  <xsd:simpleType name="tLoc">
    <xsd:restriction base="xsd:anyURI">
      <xsd:minLength value="12"/>
      <xsd:maxLength value="2048"/>
    </xsd:restriction>
  </xsd:simpleType>
  <xsd:element name="urlset">
    <xsd:complexType>
      <xsd:sequence>
        <xsd:element name="url" maxOccurs="unbounded">
          <xsd:complexType>
            <xsd:sequence>
              <xsd:element name="loc" type="tLoc"/>
              <xsd:element name="lastmod" type="xsd:string" minOccurs="0"/>
              <xsd:element name="changefreq" type="xsd:string" minOccurs="0"/>
              <xsd:element name="priority" type="xsd:decimal" minOccurs="0"/>
            </xsd:sequence>
          </xsd:complexType>
        </xsd:element>
      </xsd:sequence>
    </xsd:complexType>
  </xsd:element>
  <xsd:element name="sitemapindex">
    <xsd:complexType>
      <xsd:sequence>
        <xsd:element name="sitemap" maxOccurs="unbounded">
          <xsd:complexType>
            <xsd:sequence>
              <xsd:element name="loc" type="tLoc"/>
              <xsd:element name="lastmod" type="xsd:string" minOccurs="0"/>
            </xsd:sequence>
          </xsd:complexType>
        </xsd:element>
      </xsd:sequence>
    </xsd:complexType>
  </xsd:element>
</xsd:schema>
)";

// Whether `xml` is well-formed and valid against the schema above.
bool Validates(const std::string& xml) {
  const auto parser = std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)>(
      xmlSchemaNewMemParserCtxt(kSchema.data(), static_cast<int>(kSchema.size())),
      xmlSchemaFreeParserCtxt);
  const auto schema = std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)>(
      xmlSchemaParse(parser.get()), xmlSchemaFree);
  if (!schema) return false;
  const auto document = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "sitemap.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!document) return false;
  const auto validator = std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)>(
      xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
  // A test that expects a refusal need not print why.
  xmlSchemaSetValidStructuredErrors(
      validator.get(), [](void*, xmlErrorPtr) {}, nullptr);
  return xmlSchemaValidateDoc(validator.get(), document.get()) == 0;
}

TEST(SitemapWriterTest, TheSchemaRefusesWhatIsNoSitemap) {
  // The yardstick itself: an empty url set and a <loc> without a web address fail.
  EXPECT_FALSE(Validates(
      R"(<?xml version="1.0"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"/>)"));
  EXPECT_FALSE(Validates(
      R"(<?xml version="1.0"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"><url><lastmod>x</lastmod></url></urlset>)"));
}

TEST(SitemapWriterTest, EscapesWhatXmlCannotHoldAsIs) {
  EXPECT_EQ(XmlEscaped("http://s.cn/?a=1&b=<2>&c=\"3\"&d='4'\x01"),
            "http://s.cn/?a=1&amp;b=&lt;2&gt;&amp;c=&quot;3&quot;&amp;d=&apos;4&apos;%01");
}

struct WriteCase {
  const char* name;
  int urlCount;
  std::vector<std::string> files;  // the names written, the first being FILE
  bool index;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class SitemapFilesTest : public testing::TestWithParam<WriteCase> {};

// The addresses of a case: each one holds the characters that need escaping,
// and a Chinese one (code page 936), which leaves as UTF-8.
text::TextList Urls(int count) {
  text::TextList urls;
  for (int i = 0; i < count; ++i) {
    urls.push_back("https://www.example.com/p?id=" + std::to_string(i) + "&x=<'\">" +
                   (i == 0 ? "\xD6\xD0" : ""));
  }
  return urls;
}

TEST_P(SitemapFilesTest, WritesValidFilesThatReadBackAsTheList) {
  const WriteCase& c = GetParam();
  const loopback::TempDir folder;
  const text::TextList urls = Urls(c.urlCount);
  const auto written =
      WriteSitemapFiles(urls, folder.Path() / "sitemap.xml", "https://www.example.com/");
  if (c.files.empty()) {
    ASSERT_FALSE(written);
    EXPECT_EQ(written.Error().code, SitemapWriteError::Code::kNoUrls);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "sitemap.xml"));
    return;
  }
  ASSERT_TRUE(written) << written.Error().message;
  EXPECT_EQ(written->index, c.index);
  std::vector<std::string> names;
  for (const auto& file : written->files) names.push_back(file.filename().string());
  EXPECT_EQ(names, c.files);

  std::vector<std::string> readBack;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string xml = loopback::ReadFileBytes(folder.Path() / names[i]);
    EXPECT_TRUE(Validates(xml)) << names[i];
    const ParseOutcome parsed = ParseSitemap(xml);
    ASSERT_EQ(parsed.error, "") << names[i];
    if (c.index && i == 0) {
      EXPECT_EQ(parsed.sitemap.kind, ParsedSitemap::Kind::kIndex);
      std::vector<std::string> expected;
      for (std::size_t part = 1; part < names.size(); ++part) {
        expected.push_back("https://www.example.com/" + names[part]);
      }
      EXPECT_EQ(parsed.sitemap.locations, expected);
    } else {
      EXPECT_EQ(parsed.sitemap.kind, ParsedSitemap::Kind::kUrlSet);
      readBack.insert(readBack.end(), parsed.sitemap.locations.begin(),
                      parsed.sitemap.locations.end());
    }
  }
  ASSERT_EQ(readBack.size(), urls.size());
  EXPECT_EQ(readBack.front(), "https://www.example.com/p?id=0&x=<'\">中");
  EXPECT_EQ(readBack.back(), text::AnsiToUtf8(urls.back()));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(names.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SitemapFilesTest,
    testing::Values(
        WriteCase{"NoUrls", 0, {}, false}, WriteCase{"OneUrl", 1, {"sitemap.xml"}, false},
        WriteCase{"AFullFile", 50000, {"sitemap.xml"}, false},
        WriteCase{"OneTooMany", 50001, {"sitemap.xml", "sitemap-1.xml", "sitemap-2.xml"}, true}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(SitemapWriterTest, SplitsBeforeAFileWouldPassItsByteLimit) {
  // A frame and two or three entries fit in 400 bytes.
  const std::vector<std::string> sets = SitemapUrlSets(Urls(7), 400);
  EXPECT_GE(sets.size(), 3u);
  std::size_t entries = 0;
  for (const std::string& set : sets) {
    EXPECT_LE(set.size(), 400u);
    EXPECT_TRUE(Validates(set));
    for (std::size_t at = set.find("<url>"); at != std::string::npos;
         at = set.find("<url>", at + 1)) {
      ++entries;
    }
  }
  EXPECT_EQ(entries, 7u);
}

// Two crawls writing one sitemap at once: each writes a whole file of its
// own and renames it over the other's, so one of the two is there, whole,
// after every round, and no temporary file is left.
TEST(SitemapWriterTest, TwoWritersAtOnceLeaveOneWholeSitemap) {
  loopback::TempDir temp;
  const std::filesystem::path file = temp.Path() / "sitemap.xml";
  const text::TextList lists[2] = {{"https://s/a"}, {"https://s/b", "https://s/c"}};
  const std::string wholes[2] = {SitemapUrlSets(lists[0]).front(),
                                 SitemapUrlSets(lists[1]).front()};
  std::atomic<int> failures{0};
  auto writer = [&](int which) {
    for (int round = 0; round < 200; ++round) {
      if (!WriteSitemapFiles(lists[which], file, "https://s/")) ++failures;
    }
  };
  ASSERT_TRUE(WriteSitemapFiles(lists[0], file, "https://s/"));
  std::thread first(writer, 0);
  std::thread second(writer, 1);
#ifndef _WIN32
  // (A reader on Windows that does not share deletion holds the renames up.)
  for (int look = 0; look < 200; ++look) {
    const std::string now = loopback::ReadFileBytes(file);
    EXPECT_TRUE(now == wholes[0] || now == wholes[1]) << now;
  }
#endif
  first.join();
  second.join();
#ifdef _WIN32
  // Windows may refuse a rename while the other writer's replaces the same
  // file; the one refused says so, and the file stays whole.
  static_cast<void>(failures.load());
#else
  EXPECT_EQ(failures.load(), 0);
#endif
  const std::string last = loopback::ReadFileBytes(file);
  EXPECT_TRUE(last == wholes[0] || last == wholes[1]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A name planted where the old writer put its temporary file is left alone.
TEST(SitemapWriterTest, APlantedTemporaryNameIsNotWrittenThrough) {
  loopback::TempDir temp;
  const std::filesystem::path file = temp.Path() / "sitemap.xml";
  const std::filesystem::path victim = temp.Write("victim.txt", "victim");
  std::error_code error;
  std::filesystem::create_symlink(victim, temp.Path() / "sitemap.xml.tmp", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  ASSERT_TRUE(WriteSitemapFiles({"https://s/a"}, file, "https://s/"));
  EXPECT_EQ(loopback::ReadFileBytes(victim), "victim");
  EXPECT_EQ(loopback::ReadFileBytes(file), SitemapUrlSets({"https://s/a"}).front());
}

}  // namespace
}  // namespace corvanel::crawler
