#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace corvanel::app {

// A push log's text that only grows, with an index that answers the skip test
// in constant time: whether the text contains ">" + url + "<" starting where a
// character starts (the rule of text::Contains), exactly as a scan would.
//
// For a URL without the bytes '<' and '>', an occurrence of ">url<" is a '>'
// that starts a character followed by bytes free of '<' and '>' up to the next
// '<'; each such run is indexed as the text grows. A URL holding '<' or '>'
// could match across entries or inside hand-edited text, so it is looked for
// with text::Contains over the whole text (rare, and still correct).
class LedgerText {
 public:
  // Adds `bytes` at the end of the text and indexes what they complete.
  void Append(std::string_view bytes);

  // Adds `bytes` that hold no entry and are characters of their own (a
  // byte-order mark): the byte after them starts a character.
  void AppendWhole(std::string_view bytes);

  // Whether the text contains ">" + url + "<" where a character starts.
  bool Holds(std::string_view url) const;

  // Makes room in the index for `entries` more keys at once, and in the text
  // for `bytes` more, so that a file loaded or a list about to be accepted
  // does not rebuild or copy them at every doubling.
  void Reserve(std::size_t entries, std::size_t bytes = 0);

  const text::Text& Text() const { return m_text; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // A slot holds where a key starts in the text (the low kOffsetBits) and
  // the top bits of its hash above them, never all zero: 0 marks an empty
  // slot.
  // A key's length need not be kept: it ends at the first '<' after it.
  // Eight bytes a key keep a day's index small: its pages are touched once.
  using Slot = std::uint64_t;
  static constexpr int kOffsetBits = 40;
  static constexpr Slot kOffsetMask = (Slot{1} << kOffsetBits) - 1;

  void Index(std::size_t from);
  void Insert(std::size_t offset, std::size_t length);
  void Rehash(std::size_t slots);
  // Whether the key at `slot` is `key`, for a key free of '<' and '>'.
  bool SameBytes(Slot slot, std::string_view key) const;
  static std::uint64_t HashOf(std::string_view key);
  static Slot TagOf(std::uint64_t hash);
  // Room for `keys` keys, at most three quarters full.
  static bool Fits(std::size_t keys, std::size_t room) { return keys * 4 <= room * 3; }

  text::Text m_text;
  // Scan state, so each byte is looked at once however the text grows.
  std::size_t m_nextCharStart = 0;  // may lie past the end after a lone lead byte
  std::size_t m_open = kNone;       // the '>' whose run has not met its '<' yet
  // Open addressing, linear probing.
  std::vector<Slot> m_slots;
  std::size_t m_count = 0;
  bool m_unindexed = false;  // a key starts past what a slot can say: scan
};

}  // namespace corvanel::app
