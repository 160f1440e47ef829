#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli/Console.h"
#include "loopback/TempDir.h"

// When lines written to standard output reach the file behind it.
namespace corvanel::cli {
namespace {

using loopback::ReadFileBytes;
using loopback::TempDir;

// Waits, at most a few seconds, for the file to hold `expected`.
bool EventuallyHolds(const std::filesystem::path& file, const std::string& expected) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (ReadFileBytes(file) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ReadFileBytes(file) == expected;
}

struct PaceCase {
  const char* name;
  Console::OutPace pace;
  bool live;
  bool flushedAtOnce;
};

class ConsolePaceTest : public testing::TestWithParam<PaceCase> {};

TEST_P(ConsolePaceTest, EveryLineReachesTheFileWithoutLaterOutput) {
  const PaceCase& c = GetParam();
  const TempDir dir;
  std::ofstream out(dir.Path() / "out.txt", std::ios::binary);
  std::ofstream err(dir.Path() / "err.txt", std::ios::binary);
  Console console(out, err, c.live, c.pace);

  console.Out("第一行");
  console.Out("line 2");
  if (c.flushedAtOnce) {
    EXPECT_EQ(ReadFileBytes(dir.Path() / "out.txt"), "第一行\nline 2\n");
  }
  // Nothing more is written: the gathered lines still arrive, soon.
  EXPECT_TRUE(EventuallyHolds(dir.Path() / "out.txt", "第一行\nline 2\n"));

  console.Out("line 3");
  console.Err("a problem");
  // Both streams often go to one file: what came first is out first.
  EXPECT_EQ(ReadFileBytes(dir.Path() / "out.txt"), "第一行\nline 2\nline 3\n");
  EXPECT_EQ(ReadFileBytes(dir.Path() / "err.txt"), "a problem\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paces, ConsolePaceTest,
    testing::Values(PaceCase{"EveryLine", Console::OutPace::kEveryLine, false, true},
                    PaceCase{"Gathered", Console::OutPace::kGathered, false, false},
                    // A status line on the terminal needs the lines above it written.
                    PaceCase{"GatheredButLive", Console::OutPace::kGathered, true, true}),
    [](const testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

TEST(ConsoleTest, GatheredLinesAreAllWrittenWhenTheConsoleEnds) {
  const TempDir dir;
  std::ofstream out(dir.Path() / "out.txt", std::ios::binary);
  std::ofstream err(dir.Path() / "err.txt", std::ios::binary);
  std::string expected;
  {
    Console console(out, err, false, Console::OutPace::kGathered);
    for (int i = 0; i < 5000; ++i) {
      const std::string line = "http://s.cn/" + std::to_string(i) + ".html";
      console.Out(line);
      expected += line + "\n";
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.Path() / "out.txt"), expected);
}

}  // namespace
}  // namespace corvanel::cli
