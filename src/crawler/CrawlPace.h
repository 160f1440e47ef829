#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "text/Expected.h"

// The limits on how hard a crawl may press a site: the number of connections
// and the requests started per second. The front ends read them from the user
// and check them here, so every front end accepts the same values.
namespace corvanel::crawler {

inline constexpr int kMinConnections = 1;
inline constexpr int kMaxConnections = 32;
inline constexpr int kDefaultConnections = 4;
// Requests per second; 0 stands for no limit.
inline constexpr double kNoRateLimit = 0;
inline constexpr double kMinRate = 0.01;  // one request every 100 seconds
inline constexpr double kMaxRate = 1000;

// What is wrong with a value, in words for the user ("connections must be a
// whole number from 1 to 32").
template <typename T>
using PaceResult = Expected<T, std::string>;

// `connections` when it lies in 1 to 32.
PaceResult<int> CheckConnections(int connections);
// `requestsPerSecond` when it is 0 (no limit) or lies in 0.01 to 1000.
PaceResult<double> CheckMaxRate(double requestsPerSecond);

// The same checks on a value as typed: a plain decimal number, nothing around
// it (a whole number for connections).
PaceResult<int> ParseConnections(std::string_view typed);
PaceResult<double> ParseMaxRate(std::string_view typed);

// The gap between request starts for `requestsPerSecond`; zero for no
// pacing (0 or less). Below one request an hour counts as one an hour, so
// the gap stays a representable time.
std::chrono::steady_clock::duration PaceInterval(double requestsPerSecond);

}  // namespace corvanel::crawler
