#include "app/LedgerText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/Text.h"

namespace corvanel::app {
namespace {

// What the skip test must answer: a plain search for ">" + url + "<" where a
// character starts.
bool Scan(std::string_view text, std::string_view url) {
  return text::Contains(text, ">" + std::string(url) + "<");
}

struct Case {
  const char* name;
  std::string text;
  std::string url;
  bool held;
};

// Each row also checks itself against the plain search.
const Case kCases[] = {
    {"whole entry", "\r\n>https://s/a<\r\n>https://s/b<", "https://s/b", true},
    {"prefix of an entry", "\r\n>https://s/ab<", "https://s/a", false},
    {"suffix of an entry", "\r\n>https://s/ab<", "s/ab", false},
    {"other letter case", "\r\n>https://s/a<", "https://S/a", false},
    {"empty url, empty entry", "\r\n><", "", true},
    {"empty url", "\r\n>a<", "", false},
    {"entry with no end yet", "\r\n>a", "a", false},
    {"hand-edited, no line break", "notes>a< more", "a", true},
    {"url with '<' across entries", "\r\n>a<\r\n>b<", "a<\r\n>b", true},
    {"url with '>' inside", "\r\n>a>b<", "a>b", true},
    {"tail after an inner '>'", "\r\n>a>b<", "b", true},
    {"head before an inner '>'", "\r\n>a>b<", "a", false},
    {"'>' as second byte of a character", "\x81>x<", "x", false},
    {"lead byte swallows '>'", "\r\n\xB0>x<", "x", false},
    {"lone lead byte before an entry", "\xB0\r\n>x<", "x", true},
    {"two-byte characters in the url", "\r\n>http://s/\xD6\xD0<", "http://s/\xD6\xD0", true},
    {"url ends in a lead byte", "\r\n>a\xB0<", "a\xB0", true},
    {"'<' inside a character of the url", "\r\n>a\x81<b<", "a\x81<b", true},
    {"bytes after a zero byte", std::string("\r\n>a<\0\r\n>b<", 11), "b", true},
    {"url holding a zero byte", std::string("\r\n>a\0b<", 7), std::string("a\0b", 3), true},
};

TEST(LedgerTextTest, AnswersAsThePlainSearch) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Scan(c.text, c.url), c.held) << "the row itself is wrong";
    LedgerText whole;
    whole.Append(c.text);
    EXPECT_EQ(whole.Holds(c.url), c.held);
    // The same text arriving in two pieces, cut anywhere (a lone lead byte at
    // the end of a piece pairs with the next piece's first byte).
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      LedgerText pieces;
      pieces.Append(std::string_view(c.text).substr(0, cut));
      pieces.Append(std::string_view(c.text).substr(cut));
      EXPECT_EQ(pieces.Holds(c.url), c.held) << "cut at " << cut;
    }
  }
}

// Random texts over the bytes that matter (markers, line breaks, lead bytes,
// a zero byte), grown in random pieces; after each piece every candidate URL
// gets the plain search's answer. The second kind is mostly plain ASCII in
// longer pieces, as real URLs are, so long plain runs meet markers and lead
// bytes at every offset.
TEST(LedgerTextTest, RandomTextsAnswerAsThePlainSearch) {
  struct Kind {
    std::string alphabet;
    std::size_t longestPiece;
    std::size_t longestUrl;
    int trials;
  };
  const Kind kinds[] = {{std::string("><ab\r\n\x81\xB0\0", 9), 12, 8, 3000},
                        {std::string("aaaaaaaaaaaab/\r\n><\x81"), 40, 20, 1000}};
  std::mt19937 random(20261217);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  for (const Kind& kind : kinds) {
    const std::string& alphabet = kind.alphabet;
    int held = 0;
    for (int trial = 0; trial < kind.trials; ++trial) {
      LedgerText ledger;
      std::string text;
      const std::size_t pieces = 1 + pick(3);
      for (std::size_t piece = 0; piece < pieces; ++piece) {
        std::string bytes;
        for (std::size_t i = pick(kind.longestPiece); i > 0; --i)
          bytes.push_back(alphabet[pick(alphabet.size() - 1)]);
        text += bytes;
        ledger.Append(bytes);
        ASSERT_EQ(ledger.Text(), text);
        // Every cut of the text between two markers, and some random words.
        std::vector<std::string> urls;
        for (std::size_t from = 0; from < text.size(); ++from) {
          for (std::size_t to = from; to <= text.size() && to <= from + kind.longestUrl; ++to) {
            urls.push_back(text.substr(from, to - from));
          }
        }
        for (const std::string& url : urls) {
          const bool expected = Scan(text, url);
          held += expected ? 1 : 0;
          ASSERT_EQ(ledger.Holds(url), expected)
              << "text " << testing::PrintToString(text) << " url " << testing::PrintToString(url);
        }
      }
    }
    EXPECT_GT(held, 1000) << "the random texts hold enough entries to mean something";
  }
}

TEST(LedgerTextTest, ManyEntriesStayFindable) {
  LedgerText ledger;
  for (int i = 0; i < 5000; ++i) ledger.Append("\r\n>https://s/" + std::to_string(i) + "<");
  ledger.Append("\r\n>https://s/0<");  // accepted twice
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(ledger.Holds("https://s/" + std::to_string(i)));
  EXPECT_FALSE(ledger.Holds("https://s/5000"));
  EXPECT_FALSE(ledger.Holds("https://s/"));
}

}  // namespace
}  // namespace corvanel::app
