#include "text/Words.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel::text::words {
namespace {

// The first byte of 0x80 or more at each place of the word, with others of
// both kinds after it, and a word without one.
TEST(WordsTest, AsciiPrefixEndsAtTheFirstHighByte) {
  EXPECT_EQ(AsciiPrefix("abcdefgh"), 8u);
  for (std::size_t at = 0; at < 8; ++at) {
    std::string word = "abcdefgh";
    word[at] = '\x80';
    EXPECT_EQ(AsciiPrefix(word.data()), at);
    for (std::size_t later = at + 1; later < 8; ++later) {
      std::string two = word;
      two[later] = '\xFF';
      EXPECT_EQ(AsciiPrefix(two.data()), at) << later;
    }
  }
}

}  // namespace
}  // namespace corvanel::text::words
