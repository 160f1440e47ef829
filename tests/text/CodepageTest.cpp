#include "text/Codepage.h"

#include <gtest/gtest.h>

namespace corvanel::text {
namespace {

struct Utf8Case {
  const char* name;
  std::string_view utf8;
  std::string_view local;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToAnsiTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiTest, Converts) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(Utf8ToAnsi(c.utf8), c.local);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiTest,
    testing::Values(Utf8Case{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
                    Utf8Case{"Ascii", "href=\"/a.html\"", "href=\"/a.html\""},
                    Utf8Case{"Empty", "", ""},
                    Utf8Case{"EndsAtZeroByte", std::string_view("ab\0cd", 5), "ab"},
                    Utf8Case{"EndsAtZeroByteInALongAsciiRun",
                             std::string_view("http://s.cn/abc\0def", 19), "http://s.cn/abc"},
                    Utf8Case{"EndsAtZeroByteAfterChinese",
                             std::string_view("http://s.cn/\xE4\xB8\xAD\0x", 17),
                             "http://s.cn/\xD6\xD0"},
                    Utf8Case{"ByteOrderMarkKept",
                             "\xEF\xBB\xBF"
                             "a",
                             "?a"},
                    Utf8Case{"NotInCodePage",
                             "a\xF0\x9F\x98\x80"
                             "b",
                             "a?b"},  // an emoji
                    Utf8Case{"MalformedByte",
                             "a\xFF"
                             "b",
                             "a?b"},
                    Utf8Case{"TruncatedSequence", "a\xE4\xB8", "a??"},
                    Utf8Case{"GbkInputGarbled", "\xD6\xD0", "??"},
                    Utf8Case{"Euro", "\xE2\x82\xAC", "\x80"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// An address: what the code page has is converted as ever, and a character
// it lacks keeps its UTF-8 bytes, percent-encoded, so the address is the same.
TEST(Utf8UrlToAnsiTest, PercentEncodesWhatTheCodePageLacks) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://s/a\xF0\x9F\x98\x80"
       "b.html",
       "https://s/a%F0%9F%98%80b.html"},
      {"https://s/\xE4\xB8\xAD\xE6\x96\x87", "https://s/\xD6\xD0\xCE\xC4"},
      {"https://s/\xE2\x82\xAC", "https://s/\x80"},
      {"https://s/\xD7\x90", "https://s/%D7%90"},  // Hebrew alef: none in code page 936
      {"https://s/a\xFF", "https://s/a?"},       // no character: as ever
      {"https://s/plain", "https://s/plain"},
  };
  for (const auto& [utf8, local] : cases) EXPECT_EQ(Utf8UrlToAnsi(utf8), local) << utf8;
  // Long enough for the output to outgrow the input's size many times.
  std::string emojis;
  for (int i = 0; i < 100; ++i) emojis += "\xF0\x9F\x98\x80";
  std::string encoded;
  for (int i = 0; i < 100; ++i) encoded += "%F0%9F%98%80";
  EXPECT_EQ(Utf8UrlToAnsi("x" + emojis), "x" + encoded);
  EXPECT_EQ(AnsiToUtf8(Utf8UrlToAnsi("x" + emojis)), "x" + encoded);
}

TEST(AnsiToUtf8Test, RoundTripsAndReplacesBrokenCharacters) {
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0\xCE\xC4 ok"), "\xE4\xB8\xAD\xE6\x96\x87 ok");
  EXPECT_EQ(AnsiToUtf8("a\xD6"), "a?");  // lead byte at the end
  EXPECT_EQ(AnsiToUtf8(""), "");
}

// A byte of 0x80 or more anywhere, in a whole word or in the bytes after the
// last one, makes a text not ASCII.
TEST(IsAsciiTest, EveryPlaceOfAHighByte) {
  EXPECT_TRUE(IsAscii(""));
  EXPECT_TRUE(IsAscii(std::string_view("http://s.cn/\0\x7F", 14)));
  for (std::size_t at = 0; at < 19; ++at) {
    std::string bytes(19, 'a');
    bytes[at] = '\x80';
    EXPECT_FALSE(IsAscii(bytes)) << at;
  }
}

TEST(Utf8ToAnsiTest, LargeInputConvertsWhole) {
  std::string utf8;
  for (int i = 0; i < 5000; ++i)
    utf8 +=
        "\xE4\xB8\xAD"
        "a";
  const Text local = Utf8ToAnsi(utf8);
  ASSERT_EQ(local.size(), 15000u);
  EXPECT_EQ(local.substr(14997),
            "\xD6\xD0"
            "a");
  EXPECT_EQ(AnsiToUtf8(local), utf8);
}

}  // namespace
}  // namespace corvanel::text
