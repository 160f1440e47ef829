#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace corvanel::crawler {

// Reduces the list to its distinct elements, keeping each first occurrence in
// the order of first occurrence (exact byte equality); returns the new size.
// Linear: a hash set remembers what was kept.
int RemoveDuplicates(text::TextList& texts);
// The same, telling where each kept text was in the list before: `kept[k]`
// is the old index of the new k-th text (for lists that travel beside it).
int RemoveDuplicates(text::TextList& texts, std::vector<std::size_t>& kept);
int RemoveDuplicates(std::vector<std::int32_t>& numbers);

// 1-based index of the first element equal to `number`; -1 when there is none.
int IndexOfNumber(const std::vector<std::int32_t>& numbers, std::int32_t number);

}  // namespace corvanel::crawler
