#include "crawler/CrawlPace.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvanel::crawler {
namespace {

const std::string kConnectionsRange = "connections must be a whole number from 1 to 32";
const std::string kRateRange =
    "the maximum rate must be 0 (no limit) or a number of requests per second from 0.01 to 1000";

template <typename T>
bool ParseWhole(std::string_view typed, T& value) {
  const char* end = typed.data() + typed.size();
  const auto [stop, error] = std::from_chars(typed.data(), end, value);
  return error == std::errc() && stop == end && !typed.empty();
}

}  // namespace

std::chrono::steady_clock::duration PaceInterval(double requestsPerSecond) {
  if (!(requestsPerSecond > 0) || !std::isfinite(requestsPerSecond)) return {};
  const double seconds = std::min(1.0 / requestsPerSecond, 3600.0);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

PaceResult<int> CheckConnections(int connections) {
  if (connections < kMinConnections || connections > kMaxConnections) return kConnectionsRange;
  return connections;
}

PaceResult<double> CheckMaxRate(double requestsPerSecond) {
  if (requestsPerSecond == kNoRateLimit) return kNoRateLimit;
  // NaN fails both comparisons and so the check.
  if (!(requestsPerSecond >= kMinRate && requestsPerSecond <= kMaxRate)) return kRateRange;
  return requestsPerSecond;
}

PaceResult<int> ParseConnections(std::string_view typed) {
  int connections = 0;
  if (!ParseWhole(typed, connections)) return kConnectionsRange;
  return CheckConnections(connections);
}

PaceResult<double> ParseMaxRate(std::string_view typed) {
  // from_chars would take "inf", "nan" and exponents; only digits and one
  // point are a rate as typed.
  bool point = false;
  for (char c : typed) {
    if (c == '.' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      return kRateRange;
    }
  }
  double rate = 0;
  if (!ParseWhole(typed, rate) || typed.front() == '.' || typed.back() == '.') return kRateRange;
  return CheckMaxRate(rate);
}

}  // namespace corvanel::crawler
