#include "json/QuoteJsonString.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace corvanel::json {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct QuoteCase {
  const char* name;
  std::string input;
  std::string literal;
};
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteJsonStringTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteJsonStringTest, WritesTheLiteral) {
  EXPECT_EQ(QuoteJsonString(GetParam().input), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteJsonStringTest,
    testing::Values(
        QuoteCase{"Empty", "", "\"\""},
        QuoteCase{"Plain", "http://s.cn/a?b=1", "\"http://s.cn/a?b=1\""},
        QuoteCase{"QuoteAndBackslash", "say \"a\\b\"", "\"say \\\"a\\\\b\\\"\""},
        QuoteCase{"ShortEscapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        QuoteCase{"OtherControlsAndDel", std::string("\0\x01\x1f\x7f", 4),
                  "\"\\u0000\\u0001\\u001f\\u007f\""},
        QuoteCase{"SlashAndLineSeparatorKept", "/\xE2\x80\xA8", "\"/\xE2\x80\xA8\""},
        QuoteCase{"ChineseKept", "\xE4\xB8\xAD\xE6\x96\x87", "\"\xE4\xB8\xAD\xE6\x96\x87\""},
        QuoteCase{"FourBytesKept", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        QuoteCase{"HighestKept", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        QuoteCase{"StrayContinuation", "a\x80z", "\"a" + kFffd + "z\""},
        QuoteCase{"NeverALead", "\xC0\xAF\xFF", "\"" + kFffd + kFffd + kFffd + "\""},
        QuoteCase{"CutAtTheEnd", "a\xE4\xB8", "\"a" + kFffd + "\""},
        QuoteCase{"CutBeforeAscii", "\xE4\xB8z", "\"" + kFffd + "z\""},
        QuoteCase{"CutBeforeANewSequence", "\xF0\x9F\xE4\xB8\xAD", "\"" + kFffd + "\xE4\xB8\xAD\""},
        QuoteCase{"Overlong", "\xE0\x80\xAF", "\"" + kFffd + kFffd + kFffd + "\""},
        QuoteCase{"Surrogate", "\xED\xA0\x80", "\"" + kFffd + kFffd + kFffd + "\""},
        QuoteCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80",
                  "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
        QuoteCase{"CodePage936Bytes", "\xD6\xD0\xCE\xC4",
                  "\"" + kFffd + kFffd + kFffd + kFffd + "\""}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return info.param.name; });

// Every string of one or two bytes gives a literal that a strict parser
// reads, as valid UTF-8 that quotes back to the same literal; ASCII reads
// back unchanged.
TEST(QuoteJsonStringProperty, AnyBytesGiveValidJson) {
  for (int first = 0; first < 256; ++first) {
    for (int second = -1; second < 256; ++second) {
      std::string input(1, static_cast<char>(first));
      if (second >= 0) input.push_back(static_cast<char>(second));
      const std::string literal = QuoteJsonString(input);
      const nlohmann::json parsed = nlohmann::json::parse(literal, nullptr, false);
      ASSERT_TRUE(parsed.is_string()) << "bytes " << first << " " << second;
      const std::string read = parsed.get<std::string>();
      ASSERT_EQ(QuoteJsonString(read), literal) << "bytes " << first << " " << second;
      if (first < 0x80 && second < 0x80) {
        ASSERT_EQ(read, input);
      }
    }
  }
}

// Long plain runs are copied eight bytes at a time: every byte, at every
// place in a run of letters, is written as it is alone.
TEST(QuoteJsonStringProperty, EachByteInsideAPlainRunAsAlone) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone = QuoteJsonString(std::string(1, static_cast<char>(byte)));
    const std::string inner = alone.substr(1, alone.size() - 2);
    for (std::size_t at = 0; at < 17; ++at) {
      const std::string before(at, 'a'), after(16 - at, 'z');
      ASSERT_EQ(QuoteJsonString(before + static_cast<char>(byte) + after),
                "\"" + before + inner + after + "\"")
          << "byte " << byte << " at " << at;
    }
  }
}

}  // namespace
}  // namespace corvanel::json
