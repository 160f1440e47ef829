// The code page tables read the same mapping from whichever system builds
// them. The digests below were taken from glibc's conversion; a build whose
// system conversion differs anywhere (Windows' code page 936 with best-fit
// look-alikes, say) fails here and names the blocks that differ.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/EncodeUtf8.h"
#include "text/Codepage.h"

namespace corvanel::text {
namespace {

using testing_fixtures::EncodeUtf8;

// FNV-1a over each result and a separator.
class Digest {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char b : bytes) Mix(b);
    Mix(0x100);
  }
  std::uint64_t Value() const { return m_value; }

 private:
  void Mix(unsigned value) {
    m_value ^= value;
    m_value *= 0x100000001B3ULL;
  }
  std::uint64_t m_value = 0xCBF29CE484222325ULL;
};

std::string Hex(std::uint64_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%016llX", static_cast<unsigned long long>(v));
  return buffer;
}

// Utf8ToAnsi of each code point of the Basic Multilingual Plane, in 16 blocks
// of 4096, then one block of every 61st code point above it and the tag
// characters.
std::array<std::uint64_t, 17> EncodingDigests() {
  std::array<std::uint64_t, 17> digests{};
  for (int block = 0; block < 16; ++block) {
    Digest digest;
    for (char32_t c = block * 0x1000; c < (block + 1) * 0x1000u; ++c) {
      if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;
      digest.Add(Utf8ToAnsi(EncodeUtf8(c)));
    }
    digests[block] = digest.Value();
  }
  Digest above;
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 61) above.Add(Utf8ToAnsi(EncodeUtf8(c)));
  for (char32_t c = 0xE0000; c <= 0xE007F; ++c) above.Add(Utf8ToAnsi(EncodeUtf8(c)));
  digests[16] = above.Value();
  return digests;
}

// AnsiToUtf8 of every single byte, then of every pair, in 8 blocks of 16 first
// bytes from 0x80.
std::array<std::uint64_t, 9> DecodingDigests() {
  std::array<std::uint64_t, 9> digests{};
  Digest singles;
  for (int b = 0; b < 256; ++b) singles.Add(AnsiToUtf8(std::string(1, static_cast<char>(b))));
  digests[0] = singles.Value();
  for (int block = 0; block < 8; ++block) {
    Digest digest;
    for (int first = 0x80 + block * 16; first < 0x80 + (block + 1) * 16; ++first) {
      for (int second = 0; second < 256; ++second) {
        digest.Add(AnsiToUtf8(std::string{static_cast<char>(first), static_cast<char>(second)}));
      }
    }
    digests[block + 1] = digest.Value();
  }
  return digests;
}

template <std::size_t N>
void ExpectSame(const std::array<std::uint64_t, N>& actual,
                const std::array<std::uint64_t, N>& expected) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(Hex(actual[i]), Hex(expected[i])) << "block " << i;
  }
}

TEST(Cp936MappingTest, Utf8ToAnsiMapsAsGlibcDoes) {
  constexpr std::array<std::uint64_t, 17> kGlibc = {
      0xCED76CC527ED8D72ULL, 0x51B4391CFB80E325ULL, 0xAF43A321892CC9E5ULL, 0x83E8DF0223CBAE3BULL,
      0xB828720244456BCFULL, 0x5D6BF6539A98F5BEULL, 0x5E5A6684AF895CBCULL, 0x4459553CDC5EC963ULL,
      0x23332B46849FFBADULL, 0x57C41FFFA28C918FULL, 0x51B4391CFB80E325ULL, 0x51B4391CFB80E325ULL,
      0x51B4391CFB80E325ULL, 0xCBC06E7FD3D18325ULL, 0x51B4391CFB80E325ULL, 0x16CD85583E001DD6ULL,
      0xD24DFBCBDDF1BA45ULL,
  };
  ExpectSame(EncodingDigests(), kGlibc);
}

TEST(Cp936MappingTest, AnsiToUtf8ReadsAsGlibcDoes) {
  constexpr std::array<std::uint64_t, 9> kGlibc = {
      0xEBA16F7C3C32ED56ULL, 0x111188F5FF8B1CC7ULL, 0xBC5E53D93AAED8E7ULL,
      0xCE64788A2651B1A6ULL, 0x6787494C41BFEF6CULL, 0xAABB295F533772C5ULL,
      0x966C3E9AFA09A521ULL, 0x8931BC7D18FEDBAEULL, 0x9E51118CF04DAF2FULL,
  };
  ExpectSame(DecodingDigests(), kGlibc);
}

}  // namespace
}  // namespace corvanel::text
