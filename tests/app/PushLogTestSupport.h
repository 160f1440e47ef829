#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DateTimeFormat.h"
#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "text/Text.h"

// What the push log's tests share: entries as bytes, a push of a list as the
// engine makes it, and a fixture with a temporary folder and a fixed clock.
namespace corvanel::app::push_log_testing {

namespace fs = std::filesystem;
using loopback::ReadFileBytes;
using loopback::WriteFileBytes;
using testing_fixtures::FixedClock;

inline std::string Entries(std::initializer_list<std::string_view> urls) {
  std::string bytes;
  for (std::string_view url : urls) bytes += "\r\n" + PushLog::EntryFor(url);
  return bytes;
}

// The URLs of a log made only of whole entries; a piece of another form
// (a torn entry) fails the test.
inline std::vector<std::string> UrlsOf(const std::string& bytes) {
  std::vector<std::string> urls;
  EXPECT_TRUE(bytes.empty() || bytes.starts_with("\r\n")) << testing::PrintToString(bytes);
  text::TextList pieces = text::Split(bytes, "\r\n");
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    EXPECT_TRUE(piece.size() >= 2 && piece.front() == '>' && piece.back() == '<')
        << "torn entry " << testing::PrintToString(piece);
    if (piece.size() >= 2) urls.push_back(piece.substr(1, piece.size() - 2));
  }
  return urls;
}

inline std::vector<std::string> Numbered(std::string_view stem, int from, int to) {
  std::vector<std::string> urls;
  for (int i = from; i < to; ++i)
    urls.push_back("https://s/" + std::string(stem) + std::to_string(i));
  return urls;
}

class PushLogTest : public testing::Test {
 protected:
  loopback::TempDir m_temp;
  const fs::path& m_dir = m_temp.Path();
  FixedClock m_clock{CalendarToAutomationDate(2024, 3, 1, 23, 59, 0)};
};

// What the engine does with each URL of a list: send it unless the log holds
// it, and log it once accepted (every URL is accepted here).
// `ready` runs after the log is loaded and before the first append; false
// ends the push.
inline int PushList(
    const fs::path& dir, const FixedClock& clock, const std::vector<std::string>& urls,
    const std::function<bool()>& ready = [] { return true; }) {
  PushLog log(dir, clock);
  if (!log.Load().empty()) return 2;
  if (!ready()) return 3;
  for (const std::string& url : urls) {
    if (!log.Holds(url) && log.Append(PushLog::EntryFor(url)).has_value()) return 4;
  }
  return log.Flush().has_value() ? 5 : 0;
}

}  // namespace corvanel::app::push_log_testing
