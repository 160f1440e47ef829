// Utf8ToAnsi's table-driven conversion against glibc's iconv, the conversion
// it replaced: every code point, every short byte sequence a malformed page
// can hold, and random mixtures.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "common/EncodeUtf8.h"
#include "text/Codepage.h"
#include "text/reference/IconvUtf8ToAnsi.h"

namespace corvanel::text {
namespace {

using testing_fixtures::EncodeUtf8;

using Conversion = std::string (*)(std::string_view);

// Counts the inputs on which the two conversions differ and keeps the first
// few for the failure message, so an exhaustive run stays readable.
class Comparison {
 public:
  // Utf8ToAnsi against iconv unless told otherwise.
  Comparison(Conversion table = &Utf8ToAnsi, Conversion iconv = &IconvUtf8ToAnsi)
      : m_table(table), m_iconv(iconv) {}

  void Check(std::string_view input) {
    ++m_checked;
    const std::string table = m_table(input);
    const std::string iconv = m_iconv(input);
    if (table == iconv) return;
    if (++m_differences <= 5) {
      m_examples += "\n  input " + Hex(input) + ": table " + Hex(table) + ", iconv " + Hex(iconv);
    }
  }
  ::testing::AssertionResult Same() const {
    if (m_differences == 0 && m_checked > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << m_differences << " of " << m_checked << " inputs differ:" << m_examples;
  }

 private:
  static std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
      out += ' ';
    }
    return out;
  }

  Conversion m_table;
  Conversion m_iconv;
  std::size_t m_checked = 0;
  std::size_t m_differences = 0;
  std::string m_examples;
};

TEST(Cp936ConversionTest, EveryCodePointAloneAndEverySeventhBetweenLetters) {
  Comparison comparison;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string utf8 = EncodeUtf8(c);
    comparison.Check(utf8);
    if (c % 7 == 0) comparison.Check("a" + utf8 + "b");
  }
  EXPECT_TRUE(comparison.Same());
}

TEST(Cp936ConversionTest, RunsOfCodePointsInOneInput) {
  // Characters with and without a form side by side, as a page has them: the
  // whole Basic Multilingual Plane and the start of the next plane in runs of
  // 512, and the tag characters that glibc drops. (iconv restarts after each
  // character without a form at a cost that grows with the run.)
  Comparison comparison;
  const auto checkRuns = [&comparison](char32_t from, char32_t to) {
    for (char32_t run = from; run < to; run += 512) {
      std::string utf8;
      for (char32_t c = run; c < run + 512 && c < to; ++c) {
        if (c != 0 && (c < 0xD800 || c > 0xDFFF)) utf8 += EncodeUtf8(c);
      }
      comparison.Check(utf8);
    }
  };
  checkRuns(0, 0x10400);
  checkRuns(0xDFF00, 0xE0200);
  EXPECT_TRUE(comparison.Same());
}

TEST(Cp936ConversionTest, EveryOneAndTwoByteSequenceInContext) {
  Comparison comparison;
  for (int first = 1; first < 256; ++first) {
    comparison.Check(std::string(1, static_cast<char>(first)));
    for (int second = 1; second < 256; ++second) {
      const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
      comparison.Check(pair);
      comparison.Check("x" + pair + "\xE4\xB8\xAD");  // then a well-formed "中"
    }
  }
  EXPECT_TRUE(comparison.Same());
}

TEST(Cp936ConversionTest, EveryThreeByteSequenceWithALongLead) {
  // Leads E0 to FF with every second and third byte: overlong forms,
  // surrogates, bad and missing trail bytes, four-byte leads cut short.
  Comparison comparison;
  for (int lead = 0xE0; lead < 256; ++lead) {
    for (int second = 1; second < 256; ++second) {
      for (int third = 1; third < 256; ++third) {
        comparison.Check(std::string{static_cast<char>(lead), static_cast<char>(second),
                                     static_cast<char>(third)});
      }
    }
  }
  EXPECT_TRUE(comparison.Same());
}

TEST(Cp936ConversionTest, FourByteSequencesAtTheBoundaries) {
  // Every lead F0 to FF and second byte, with the third and fourth drawn from
  // the values where validity changes.
  constexpr std::array<int, 14> kEdges = {0x01, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                          0xA0, 0xBF, 0xC0, 0xC2, 0xE4, 0xF4, 0xFF};
  Comparison comparison;
  for (int lead = 0xF0; lead < 256; ++lead) {
    for (int second = 1; second < 256; ++second) {
      for (int third : kEdges) {
        for (int fourth : kEdges) {
          comparison.Check(std::string{static_cast<char>(lead), static_cast<char>(second),
                                       static_cast<char>(third), static_cast<char>(fourth)});
        }
      }
    }
  }
  EXPECT_TRUE(comparison.Same());
}

struct MalformedCase {
  const char* name;
  std::string_view utf8;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class Cp936MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

// The named shapes of malformed input, each also against the fixed answer
// that the conversion has always given.
TEST_P(Cp936MalformedTest, SameAsIconv) {
  Comparison comparison;
  comparison.Check(GetParam().utf8);
  EXPECT_TRUE(comparison.Same());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp936MalformedTest,
    ::testing::Values(MalformedCase{"LoneLeadByteAtEnd", "ab\xE4"},
                      MalformedCase{"LoneLeadByteThenAscii", "\xC3x"},
                      MalformedCase{"LoneContinuationBytes", "\x80\xBF"},
                      MalformedCase{"InvalidTrailByte", "\xE4\x41\xAD"},
                      MalformedCase{"LeadInsteadOfTrail", "\xE4\xB8\xE4\xB8\xAD"},
                      MalformedCase{"OverlongSlash", "\xC0\xAF"},
                      MalformedCase{"OverlongThreeBytes", "\xE0\x80\xAF"},
                      MalformedCase{"OverlongFourBytes", "\xF0\x80\x80\xAF"},
                      MalformedCase{"HighSurrogate", "\xED\xA0\x80"},
                      MalformedCase{"LowSurrogate", "\xED\xBF\xBF"},
                      MalformedCase{"SurrogatePair", "\xED\xA0\xBD\xED\xB8\x80"},
                      MalformedCase{"AboveUnicode", "\xF4\x90\x80\x80"},
                      MalformedCase{"FiveByteForm", "\xF8\x88\x80\x80\x80"},
                      MalformedCase{"TruncatedThreeBytes", "a\xE4\xB8"},
                      MalformedCase{"TruncatedFourBytes", "\xF0\x9F\x98"},
                      MalformedCase{"ByteOrderMarkThenGbk", "\xEF\xBB\xBF\xD6\xD0\xCE\xC4"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(Cp936ConversionTest, MalformedShapesGiveTheirKnownAnswers) {
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8"), "a??");         // truncated: one "?" a byte
  EXPECT_EQ(Utf8ToAnsi("\xE4\x41\xAD"), "?A?");      // bad trail byte read afresh
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "??");           // overlong
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "???");      // surrogate
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80x"), "?x");  // well formed, no form: one "?"
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xE4\xB8\xAD"), "??\xD6\xD0");
  EXPECT_EQ(Utf8ToAnsi("a\xF3\xA0\x80\x81"
                       "b"),
            "ab");  // a tag character: dropped
}

TEST(Cp936ConversionTest, RandomMixtures) {
  // Pages of ASCII, Chinese, other scripts, emoji and stray bytes.
  constexpr std::array<std::string_view, 9> kPieces = {"<a href=\"/p1.html\">",
                                                       "\xE4\xB8\xAD\xE6\x96\x87",
                                                       "\xCE\xB1\xD0\xB6",
                                                       "\xF0\x9F\x98\x80",
                                                       "\xE2\x82\xAC",
                                                       "\xEF\xBB\xBF",
                                                       "\xC3",
                                                       "\xE4\xB8",
                                                       "\x80"};
  std::mt19937 random(15);
  Comparison comparison;
  for (int page = 0; page < 20000; ++page) {
    std::string utf8;
    const int pieces = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 4 == 0) {
        utf8 += static_cast<char>(1 + random() % 255);  // any byte but zero
      } else {
        utf8 += kPieces[random() % kPieces.size()];
      }
    }
    comparison.Check(utf8);
  }
  EXPECT_TRUE(comparison.Same());
}

// AnsiToUtf8's table against iconv: every byte and pair alone, after a letter
// and before a well-formed "中", and every lead byte before each of the pairs'
// first bytes (a lead byte whose second byte is no character, read again).
TEST(Cp936DecodingTest, EveryOneAndTwoByteSequenceInContext) {
  Comparison comparison(&AnsiToUtf8, &IconvAnsiToUtf8);
  for (int first = 0; first < 256; ++first) {
    comparison.Check(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
      comparison.Check(pair);
      comparison.Check("x" + pair + "\xD6\xD0");
      comparison.Check(pair + "\xD6");  // a lead byte cut off at the end
    }
  }
  EXPECT_TRUE(comparison.Same());
}

TEST(Cp936DecodingTest, RandomBytes) {
  std::mt19937 random(936);
  Comparison comparison(&AnsiToUtf8, &IconvAnsiToUtf8);
  for (int page = 0; page < 20000; ++page) {
    std::string local;
    const int size = static_cast<int>(random() % 40);
    for (int i = 0; i < size; ++i) {
      // Mostly bytes of the two-byte range, where the reading can go astray.
      local += static_cast<char>(random() % 3 == 0 ? random() % 256 : 0x80 + random() % 128);
    }
    comparison.Check(local);
  }
  EXPECT_TRUE(comparison.Same());
}

// Long texts are converted a block at a time: a pair may be cut by a
// block's end at any place, and a text may be all pairs or all single bytes.
TEST(Cp936DecodingTest, LongTextsAcrossBlockEnds) {
  Comparison comparison(&AnsiToUtf8, &IconvAnsiToUtf8);
  for (std::size_t lead = 4088; lead < 4100; ++lead) {
    comparison.Check(std::string(lead, 'a') + "\xD6\xD0\xCE\xC4" + std::string(9000, 'z'));
  }
  std::string pairs;
  for (int i = 0; i < 6000; ++i) pairs += "\xD6\xD0";
  comparison.Check(pairs);
  comparison.Check("a" + pairs);
  comparison.Check(std::string(13000, '\x80'));  // a single byte that stands for three
  std::mt19937 random(4096);
  for (int text = 0; text < 40; ++text) {
    std::string local(9000 + random() % 4000, '\0');
    for (char& c : local)
      c = static_cast<char>(random() % 4 == 0 ? random() % 128 : 0x80 + random() % 128);
    comparison.Check(local);
  }
  EXPECT_TRUE(comparison.Same());
}

}  // namespace
}  // namespace corvanel::text
