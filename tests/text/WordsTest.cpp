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

// A zero byte's flag is exact for the first one; a borrow from it may flag a
// 0x01 after it, which does not move the answer.
TEST(WordsTest, ZeroFlagsFindTheFirstZeroByte) {
  const auto isZero = [](unsigned char b) { return b == 0; };
  EXPECT_EQ(PrefixBefore("abcdefgh", ZeroFlags(Load("abcdefgh")), isZero), 8u);
  for (std::size_t at = 0; at < 8; ++at) {
    std::string word(8, '\x01');
    word[at] = '\0';
    EXPECT_EQ(PrefixBefore(word.data(), ZeroFlags(Load(word.data())), isZero), at);
  }
}

}  // namespace
}  // namespace corvanel::text::words
