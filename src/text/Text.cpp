#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/Words.h"

namespace corvanel::text {
namespace {

constexpr char kFullWidthSpace[] = "\xA1\xA1";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// First index in [from, to) that holds a lead byte, or `to`. Eight bytes at a
// time, because pages are mostly ASCII and this sits under every search.
std::size_t NextLeadByte(const char* data, std::size_t from, std::size_t to) {
  std::size_t i = from;
  while (i + 8 <= to && words::AllAscii(words::Load(data + i))) i += 8;
  while (i < to && !IsLeadByte(data[i])) ++i;
  return i;
}

// Moves a known character start `boundary` forward to the first character
// start at or after `target`.
std::size_t AdvanceBoundary(std::string_view text, std::size_t boundary, std::size_t target) {
  while (boundary < target) {
    std::size_t lead = NextLeadByte(text.data(), boundary, target);
    if (lead == target) return target;
    boundary = lead + 2;
  }
  return boundary;
}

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

// First raw (not character-aligned) candidate at or after `from`.
std::size_t RawSearch(std::string_view text, std::size_t from, std::string_view sought,
                      Case match) {
  if (from >= text.size() || text.size() - from < sought.size()) return std::string_view::npos;
  if (match == Case::kSensitive) {
    return text.find(sought, from);
  }
  const char first = FoldAscii(sought[0]);
  const std::size_t last = text.size() - sought.size();
  for (std::size_t i = from; i <= last; ++i) {
    if (FoldAscii(text[i]) == first && MatchesAt(text, i, sought, match)) return i;
  }
  return std::string_view::npos;
}

// 0-based index of the first character-aligned match, characters stepped from
// `from`; npos when there is none.
std::size_t FindIndex(std::string_view text, std::string_view sought, std::size_t from,
                      Case match) {
  if (from >= text.size()) return std::string_view::npos;
  if (sought.empty()) return from;
  std::size_t boundary = from;
  std::size_t cursor = from;
  for (;;) {
    std::size_t candidate = RawSearch(text, cursor, sought, match);
    if (candidate == std::string_view::npos) return candidate;
    boundary = AdvanceBoundary(text, boundary, candidate);
    if (boundary == candidate) return candidate;
    cursor = candidate + 1;  // the candidate was a second byte
  }
}

std::size_t StartIndex(int start) { return start <= 1 ? 0 : static_cast<std::size_t>(start) - 1; }

int ToPosition(std::size_t index) {
  return index == std::string_view::npos ? kNotFound : static_cast<int>(index) + 1;
}

}  // namespace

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
