#include "cli/DidYouMean.h"

#include <algorithm>
#include <limits>

namespace corvanel::cli {
namespace {

// Optimal string alignment distance.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> DidYouMean(std::string_view typed,
                                      const std::vector<std::string>& candidates) {
  std::size_t best = std::numeric_limits<std::size_t>::max();
  std::optional<std::string> nearest;
  bool tied = false;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = Distance(typed, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
      tied = false;
    } else if (distance == best && nearest != candidate) {
      tied = true;
    }
  }
  if (best > 2 || tied || best == 0) return std::nullopt;
  return nearest;
}

std::string DidYouMeanNote(std::string_view typed, const std::vector<std::string>& candidates) {
  const std::optional<std::string> nearest = DidYouMean(typed, candidates);
  return nearest ? " (did you mean " + *nearest + "?)" : std::string();
}

}  // namespace corvanel::cli
