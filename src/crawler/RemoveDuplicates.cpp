#include "crawler/RemoveDuplicates.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace corvanel::crawler {
namespace {

// Keeps first occurrences in place: `seen` holds views into elements that stay
// where they are until the compaction below moves only later elements forward.
template <typename T, typename Key>
int KeepFirstOccurrences(std::vector<T>& items) {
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
  }
  items.resize(out);
  return static_cast<int>(out);
}

}  // namespace

int RemoveDuplicates(text::TextList& texts) {
  // A list of a day's quota: the texts are indexed in one flat table of
  // positions (open addressing, at most half full) instead of a node each.
  const std::size_t count = texts.size();
  if (count < 2) return static_cast<int>(count);
  std::size_t slots = 4;
  while (slots < count * 2) slots *= 2;
  constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  std::vector<std::size_t> table(slots, kEmpty);
  const std::hash<std::string_view> hash;
  std::size_t out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = texts[i];
    bool seen = false;
    std::size_t at = hash(text) & (slots - 1);
    for (; table[at] != kEmpty; at = (at + 1) & (slots - 1)) {
      if (texts[table[at]] == text) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    // Kept texts move forward to `out`, which is never past `i`; the table
    // names where each kept text now lies.
    if (out != i) texts[out] = std::move(texts[i]);
    table[at] = out++;
  }
  texts.resize(out);
  return static_cast<int>(out);
}

int RemoveDuplicates(std::vector<std::int32_t>& numbers) {
  return KeepFirstOccurrences<std::int32_t, std::int32_t>(numbers);
}

int IndexOfNumber(const std::vector<std::int32_t>& numbers, std::int32_t number) {
  const auto it = std::find(numbers.begin(), numbers.end(), number);
  return it == numbers.end() ? -1 : static_cast<int>(it - numbers.begin()) + 1;
}

}  // namespace corvanel::crawler
