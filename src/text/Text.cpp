#include "text/Text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvanel::text {
namespace {

constexpr char kFullWidthSpace[] = "\xA1\xA1";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Does `sought` match at `at`? With case folding, a byte that is the second byte
// of a character of `sought` is compared exactly, so folding never merges two
// different two-byte characters.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view sought, Case match) {
  if (text.size() - at < sought.size()) return false;
  if (match == Case::kSensitive)
    return std::memcmp(text.data() + at, sought.data(), sought.size()) == 0;
  bool secondByte = false;
  for (std::size_t i = 0; i < sought.size(); ++i) {
    char a = text[at + i];
    char b = sought[i];
    if (secondByte) {
      if (a != b) return false;
      secondByte = false;
    } else {
      if (FoldAscii(a) != FoldAscii(b)) return false;
      secondByte = IsLeadByte(b);
    }
  }
  return true;
}

// First index at or after `from` where `sought` (not empty) occurs byte for
// byte; npos when there is none. Where the machine has SSE2, sixteen
// candidate places at a time are tested on the sought text's first and last
// bytes and only those that pass both are compared whole: a page's common
// letters then cost almost nothing, which a search that stops at every copy
// of the first byte cannot say.
std::size_t FindBytes(std::string_view text, std::size_t from, std::string_view sought) {
  const std::size_t n = sought.size();
  if (from > text.size() || text.size() - from < n) return std::string_view::npos;
#if defined(__SSE2__)
  if (n >= 2) {
    const char* data = text.data();
    const std::size_t end = text.size() - n + 1;  // candidate places are [from, end)
    const __m128i first = _mm_set1_epi8(sought.front());
    const __m128i last = _mm_set1_epi8(sought.back());
    std::size_t i = from;
    for (; i + 16 <= end; i += 16) {
      const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
      while (mask != 0) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
        if (std::memcmp(data + at + 1, sought.data() + 1, n - 2) == 0) return at;
        mask &= mask - 1;
      }
    }
    for (; i < end; ++i) {
      if (data[i] == sought.front() && std::memcmp(data + i, sought.data(), n) == 0) return i;
    }
    return std::string_view::npos;
  }
#endif
  return text.find(sought, from);
}

// First raw (not character-aligned) candidate at or after `from`.
std::size_t RawSearch(std::string_view text, std::size_t from, std::string_view sought,
                      Case match) {
  if (from >= text.size() || text.size() - from < sought.size()) return std::string_view::npos;
  if (match == Case::kSensitive) return FindBytes(text, from, sought);
  const char first = FoldAscii(sought[0]);
  const std::size_t last = text.size() - sought.size();
  for (std::size_t i = from; i <= last; ++i) {
    if (FoldAscii(text[i]) == first && MatchesAt(text, i, sought, match)) return i;
  }
  return std::string_view::npos;
}

// 0-based index of the first character-aligned match, characters stepped from
// `from`; npos when there is none. A candidate starts a character exactly
// when the bytes of 0x80 and above right before it, counted back to a known
// start at most, are even in number: the byte before such a run is either a
// character of its own or a second byte, so the run begins a character, and
// each lead byte in it takes the byte after it. The check looks back over the
// run alone, so text far before a match is never walked.
std::size_t FindIndex(std::string_view text, std::string_view sought, std::size_t from,
                      Case match) {
  if (from >= text.size()) return std::string_view::npos;
  if (sought.empty()) return from;
  std::size_t known = from;  // a character start at or before every later candidate
  std::size_t cursor = from;
  for (;;) {
    const std::size_t candidate = RawSearch(text, cursor, sought, match);
    if (candidate == std::string_view::npos) return candidate;
    std::size_t high = 0;
    while (candidate - high > known && IsLeadByte(text[candidate - high - 1])) ++high;
    if (high % 2 == 0) return candidate;
    // The candidate was a second byte: the next byte starts a character.
    known = candidate + 1;
    cursor = candidate + 1;
  }
}

std::size_t StartIndex(int start) { return start <= 1 ? 0 : static_cast<std::size_t>(start) - 1; }

int ToPosition(std::size_t index) {
  return index == std::string_view::npos ? kNotFound : static_cast<int>(index) + 1;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::size_t CharLength(std::string_view text, std::size_t index) {
  return (index + 1 < text.size() && IsLeadByte(text[index])) ? 2 : 1;
}

int Find(std::string_view text, std::string_view sought, int start, Case match) {
  return ToPosition(FindIndex(text, sought, StartIndex(start), match));
}

int FindLast(std::string_view text, std::string_view sought, int limit, Case match) {
  if (limit >= 0 && static_cast<std::size_t>(limit) < text.size()) text = text.substr(0, limit);
  std::size_t last = std::string_view::npos;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t hit = FindIndex(text, sought, from, match);
    if (hit == std::string_view::npos) break;
    last = hit;
    from = hit + CharLength(text, hit);
  }
  return ToPosition(last);
}

bool Contains(std::string_view text, std::string_view sought, Case match) {
  return FindIndex(text, sought, 0, match) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Text Replace(std::string_view text, std::string_view find, std::string_view replacement,
             const ReplaceOptions& options) {
  const std::size_t from = StartIndex(options.start);
  if (text.empty() || find.empty() || from >= text.size() || options.count == 0) return Text(text);
  Text out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  std::size_t cursor = from;
  long long done = 0;
  while (options.count < 0 || done < options.count) {
    std::size_t hit = FindIndex(text, find, cursor, options.match);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(cursor, hit - cursor));
    out.append(replacement);
    cursor = hit + find.size();
    ++done;
  }
  if (cursor < text.size()) out.append(text.substr(cursor));
  return out;
}

TextList Split(std::string_view text, std::string_view delimiter) {
  TextList pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t cursor = 0;
  while (cursor < text.size()) {
    std::size_t hit = FindIndex(text, delimiter, cursor, Case::kSensitive);
    if (hit == std::string_view::npos) {
      pieces.emplace_back(text.substr(cursor));
      return pieces;
    }
    pieces.emplace_back(text.substr(cursor, hit - cursor));
    cursor = hit + delimiter.size();
  }
  return pieces;
}

Text Join(const TextList& pieces, std::string_view delimiter) {
  Text out;
  std::size_t size = pieces.empty() ? 0 : delimiter.size() * (pieces.size() - 1);
  for (const Text& piece : pieces) size += piece.size();
  out.reserve(size);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) out.append(delimiter);
    out.append(pieces[i]);
  }
  return out;
}

Text Trim(std::string_view text) {
  // Leading: step by characters. Trailing: a full-width space is removed only
  // when its first byte is itself a character start, so the scan goes forward.
  std::size_t begin = 0;
  for (;;) {
    if (begin < text.size() && text[begin] == ' ') {
      ++begin;
    } else if (text.substr(begin, 2) == kFullWidthSpace) {
      begin += 2;
    } else {
      break;
    }
  }
  std::size_t end = begin;  // end of the last character that is not a blank
  for (std::size_t i = begin; i < text.size();) {
    std::size_t length = CharLength(text, i);
    std::string_view ch = text.substr(i, length);
    if (ch != " " && ch != kFullWidthSpace) end = i + length;
    i += length;
  }
  return Text(text.substr(begin, end - begin));
}

Text ToUpperAscii(std::string_view text) {
  Text out(text);
  for (std::size_t i = 0; i < out.size(); i += CharLength(out, i)) {
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && MatchesAt(a, 0, b, Case::kIgnoreAscii);
}

}  // namespace corvanel::text
