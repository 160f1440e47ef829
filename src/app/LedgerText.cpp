#include "app/LedgerText.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "text/Words.h"

namespace corvanel::app {
namespace {

// Bit 7 set in each byte of `word` that is '<' (0x3C) or '>' (0x3E), and
// maybe in bytes after one. The two differ in one bit only: with it set,
// both read 0x3E.
std::uint64_t MarkerFlags(std::uint64_t word) {
  return text::words::ByteFlags(word | (text::words::kOnes * 0x02), 0x3E);
}

// Eight bytes at a time (find_first_of would call memchr once per byte).
bool HasMarker(std::string_view url) {
  std::size_t i = 0;
  for (; i + 8 <= url.size(); i += 8) {
    if (MarkerFlags(text::words::Load(url.data() + i)) != 0) return true;
  }
  for (; i < url.size(); ++i) {
    if (url[i] == '<' || url[i] == '>') return true;
  }
  return false;
}

// How often `byte` occurs: memchr from one to the next, which skips the
// plain bytes between entries far faster than a loop over each byte.
std::size_t Occurrences(std::string_view bytes, char byte) {
  std::size_t count = 0;
  const char* at = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  while (at < end) {
    const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

// How many of the eight bytes at `bytes` are ASCII other than '<' and '>'
// before the first that is not.
std::size_t PlainAsciiPrefix(const char* bytes) {
  using namespace text::words;
  const std::uint64_t word = Load(bytes);
  const std::uint64_t flags = (word & kHigh) | MarkerFlags(word);
  return PrefixBefore(bytes, flags,
                      [](unsigned char b) { return b >= 0x80 || b == '<' || b == '>'; });
}

}  // namespace

void LedgerText::Append(std::string_view bytes) {
  const std::size_t from = m_text.size();
  m_text.append(bytes);
  // Every key lies between a '>' and a '<': the fewer of the two bounds the
  // keys the bytes add (a file of one of them only reserves nothing).
  Reserve(std::min(Occurrences(bytes, '>'), Occurrences(bytes, '<')));
  Index(from);
}

void LedgerText::AppendWhole(std::string_view bytes) {
  m_text.append(bytes);
  m_nextCharStart = m_text.size();
  m_open = kNone;
}

void LedgerText::Index(std::size_t from) {
  const char* data = m_text.data();
  const std::size_t size = m_text.size();
  for (std::size_t i = from; i < size; ++i) {
    // ASCII bytes at a character start, none of them '<' or '>', change
    // nothing but where the next character starts: most of a URL, passed
    // eight bytes at a time and then up to the byte that ends the run.
    while (i == m_nextCharStart && i + 8 <= size) {
      const std::size_t plain = PlainAsciiPrefix(data + i);
      i += plain;
      m_nextCharStart = i;
      if (plain < 8) break;
    }
    if (i == size) break;
    const char byte = data[i];
    const bool charStart = i == m_nextCharStart;
    // A lead byte owns the next byte even when that byte arrives later.
    if (charStart) m_nextCharStart = i + (text::IsLeadByte(byte) ? 2 : 1);
    if (byte == '>') {
      // Only a '>' that starts a character can open a match; any '>' inside a
      // run means the run cannot be the middle of a key free of '>'.
      m_open = charStart ? i : kNone;
    } else if (byte == '<' && m_open != kNone) {
      Insert(m_open + 1, i - m_open - 1);
      m_open = kNone;
    }
  }
}

bool LedgerText::SameBytes(Slot slot, std::string_view key) const {
  const std::size_t offset = slot & kOffsetMask;
  // The key at `offset` runs up to the first '<'; `key` holds none.
  return offset + key.size() < m_text.size() && m_text[offset + key.size()] == '<' &&
         (key.empty() || std::memcmp(m_text.data() + offset, key.data(), key.size()) == 0);
}

std::uint64_t LedgerText::HashOf(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

// The hash's top bits: the low ones choose the slot.
LedgerText::Slot LedgerText::TagOf(std::uint64_t hash) {
  const Slot tag = hash >> kOffsetBits;
  return (tag == 0 ? 1 : tag) << kOffsetBits;
}

void LedgerText::Insert(std::size_t offset, std::size_t length) {
  if (offset > kOffsetMask) {
    m_unindexed = true;
    return;
  }
  if (!Fits(m_count + 1, m_slots.size())) Rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
  const std::string_view key(m_text.data() + offset, length);
  const std::uint64_t hash = HashOf(key);
  const Slot tag = TagOf(hash);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = m_slots[at];
    if (slot == 0) {
      slot = tag | offset;
      ++m_count;
      return;
    }
    if ((slot & ~kOffsetMask) == tag && SameBytes(slot, key)) {
      return;  // the same URL accepted again
    }
  }
}

void LedgerText::Reserve(std::size_t entries, std::size_t bytes) {
  if (bytes > 0) m_text.reserve(m_text.size() + bytes);
  std::size_t slots = m_slots.empty() ? 64 : m_slots.size();
  while (!Fits(m_count + entries, slots)) slots *= 2;
  if (slots != m_slots.size()) Rehash(slots);
}

void LedgerText::Rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(slots, Slot{0});
  const std::size_t mask = m_slots.size() - 1;
  const char* const data = m_text.data();
  for (const Slot slot : old) {
    if (slot == 0) continue;
    // The slot keeps too few bits of the hash to place it: the key is hashed
    // again (a table grows a few times in a run, if at all). Its '<' is there:
    // the key was indexed when that '<' was read.
    const std::size_t offset = slot & kOffsetMask;
    const auto* end =
        static_cast<const char*>(std::memchr(data + offset, '<', m_text.size() - offset));
    const std::string_view key(data + offset, static_cast<std::size_t>(end - (data + offset)));
    std::size_t at = HashOf(key) & mask;
    while (m_slots[at] != 0) at = (at + 1) & mask;
    m_slots[at] = slot;
  }
}

bool LedgerText::Holds(std::string_view url) const {
  if (m_text.empty()) return false;  // most often the ledger of what failed to be written
  const auto scan = [&] {
    text::Text key = ">";
    key.append(url);
    key.push_back('<');
    return text::Contains(m_text, key);
  };
  if (HasMarker(url)) return scan();
  if (m_slots.empty()) return m_unindexed && scan();
  const std::uint64_t hash = HashOf(url);
  const Slot tag = TagOf(hash);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot slot = m_slots[at];
    if (slot == 0) return m_unindexed && scan();
    if ((slot & ~kOffsetMask) == tag && SameBytes(slot, url)) return true;
  }
}

}  // namespace corvanel::app
