#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanel::cli {

// The candidate nearest to `typed` by edit distance (insertions, deletions,
// substitutions and swaps of two neighbours, each 1), when it is at most 2
// and nearer than every other; nullopt otherwise.
std::optional<std::string> DidYouMean(std::string_view typed,
                                      const std::vector<std::string>& candidates);

// " (did you mean X?)" for DidYouMean's answer, or nothing.
std::string DidYouMeanNote(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace corvanel::cli
