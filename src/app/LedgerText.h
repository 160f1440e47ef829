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

  // Whether the text contains ">" + url + "<" where a character starts.
  bool Holds(std::string_view url) const;

  // Makes room in the index for `entries` more keys at once, and in the text
  // for `bytes` more, so that a file loaded or a list about to be accepted
  // does not rebuild or copy them at every doubling.
  void Reserve(std::size_t entries, std::size_t bytes = 0);

  const text::Text& Text() const { return m_text; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Slot {
    std::size_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t hash = 0;  // 0 marks an empty slot
  };

  void Index(std::size_t from);
  void Insert(std::size_t offset, std::size_t length);
  void Rehash(std::size_t slots);
  bool SameBytes(const Slot& slot, std::string_view key) const;
  static std::uint32_t HashOf(std::string_view key);

  text::Text m_text;
  // Scan state, so each byte is looked at once however the text grows.
  std::size_t m_nextCharStart = 0;  // may lie past the end after a lone lead byte
  std::size_t m_open = kNone;       // the '>' whose run has not met its '<' yet
  // Open addressing, linear probing, at most half full.
  std::vector<Slot> m_slots;
  std::size_t m_count = 0;
};

}  // namespace corvanel::app
