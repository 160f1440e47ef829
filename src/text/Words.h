#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Eight bytes at a time: long plain runs of URLs and page text are skipped a
// word per step. Each test is exact for the word as a whole; where in the
// word a byte lies is for the caller to find, byte by byte, or with
// PrefixBefore from a test's flags.
namespace corvanel::text::words {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// The eight bytes at `bytes`, in any alignment.
inline std::uint64_t Load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether all eight bytes are ASCII (below 0x80).
constexpr bool AllAscii(std::uint64_t word) { return (word & kHigh) == 0; }

// How many of the eight bytes at `bytes` come before the first flagged one,
// given `flags` (bit 7 of each byte) that AllAscii's mask or ZeroFlags made
// of them, and `special`, the same test a byte at a time. Such flags are
// exact up to the first flagged byte: a borrow only ever flags bytes after
// it, which on a little-endian machine are the higher ones.
template <typename Special>
std::size_t PrefixBefore(const char* bytes, std::uint64_t flags, Special special) {
  if (flags == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  } else {
    std::size_t n = 0;
    while (!special(static_cast<unsigned char>(bytes[n]))) ++n;
    return n;
  }
}

// How many of the eight bytes at `bytes` come before the first that is not
// ASCII; 8 when all are.
inline std::size_t AsciiPrefix(const char* bytes) {
  return PrefixBefore(bytes, Load(bytes) & kHigh, [](unsigned char b) { return b >= 0x80; });
}

// Bit 7 set in each byte that is zero, and maybe in bytes after one.
constexpr std::uint64_t ZeroFlags(std::uint64_t word) { return (word - kOnes) & ~word & kHigh; }

// Whether one of the eight bytes is zero.
constexpr bool HasZero(std::uint64_t word) { return ZeroFlags(word) != 0; }

// Bit 7 set in each byte that is `byte`, and maybe in bytes after one.
constexpr std::uint64_t ByteFlags(std::uint64_t word, unsigned char byte) {
  return ZeroFlags(word ^ (kOnes * byte));
}

// Whether one of the eight bytes is `byte`.
constexpr bool HasByte(std::uint64_t word, unsigned char byte) {
  return ByteFlags(word, byte) != 0;
}

// Whether one of the eight bytes is below `limit`, for a limit up to 0x80.
constexpr bool HasByteBelow(std::uint64_t word, unsigned char limit) {
  return ((word - kOnes * limit) & ~word & kHigh) != 0;
}

}  // namespace corvanel::text::words
