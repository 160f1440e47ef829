#include "crawler/RemoveDuplicates.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace corvanel::crawler {
namespace {

// Keeps first occurrences in place: `seen` holds views into elements that stay
// where they are until the compaction below moves only later elements forward.
template <typename T, typename Key>
int KeepFirstOccurrences(std::vector<T>& items, std::vector<std::size_t>* kept = nullptr) {
  std::unordered_set<Key> seen;
  seen.reserve(items.size());
  std::vector<bool> keep(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keep[i] = seen.insert(Key(items[i])).second;
  seen.clear();
  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
    if (kept != nullptr) kept->push_back(i);
  }
  items.resize(out);
  return static_cast<int>(out);
}

int KeepFirstTexts(text::TextList& texts, std::vector<std::size_t>* kept) {
  // A list of a day's quota: the texts are indexed in one flat table (open
  // addressing, at most three quarters full) instead of a node each. A slot
  // is where the kept text lies and 32 more bits of its hash, so most texts
  // that merely share a slot are told apart without reading them.
  const std::size_t count = texts.size();
  if (count < 2) {
    if (kept != nullptr) kept->assign(count, 0);
    return static_cast<int>(count);
  }
  if (count >= UINT32_MAX) return KeepFirstOccurrences<text::Text, std::string_view>(texts, kept);
  struct Slot {
    std::uint32_t position = UINT32_MAX;  // none: an empty slot
    std::uint32_t tag = 0;
  };
  std::size_t slots = 4;
  while (slots * 3 < count * 4) slots *= 2;
  std::vector<Slot> table(slots);
  const std::hash<std::string_view> hash;
  std::size_t out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = texts[i];
    const std::size_t full = hash(text);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(full) >> 32);
    bool seen = false;
    std::size_t at = full & (slots - 1);
    for (; table[at].position != UINT32_MAX; at = (at + 1) & (slots - 1)) {
      if (table[at].tag == tag && texts[table[at].position] == text) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    // Kept texts move forward to `out`, which is never past `i`; the table
    // names where each kept text now lies.
    if (out != i) texts[out] = std::move(texts[i]);
    table[at] = {static_cast<std::uint32_t>(out++), tag};
    if (kept != nullptr) kept->push_back(i);
  }
  texts.resize(out);
  return static_cast<int>(out);
}

}  // namespace

int RemoveDuplicates(text::TextList& texts) { return KeepFirstTexts(texts, nullptr); }

int RemoveDuplicates(text::TextList& texts, std::vector<std::size_t>& kept) {
  kept.clear();
  return KeepFirstTexts(texts, &kept);
}

int RemoveDuplicates(std::vector<std::int32_t>& numbers) {
  return KeepFirstOccurrences<std::int32_t, std::int32_t>(numbers);
}

int IndexOfNumber(const std::vector<std::int32_t>& numbers, std::int32_t number) {
  const auto it = std::find(numbers.begin(), numbers.end(), number);
  return it == numbers.end() ? -1 : static_cast<int>(it - numbers.begin()) + 1;
}

}  // namespace corvanel::crawler
