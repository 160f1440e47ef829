#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cli/Console.h"
#include "cli/ConsoleListener.h"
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

struct PrintableCase {
  const char* name;
  std::string local;
  std::string printable;
};

class PrintableTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, ControlBytesAreEscapedAndLocalTextBecomesUtf8) {
  const PrintableCase& c = GetParam();
  EXPECT_EQ(Printable(c.local), c.printable);
  // A line of two fields reads as the two made printable apart.
  EXPECT_EQ(PrintableFields(c.local, c.local), c.printable + "\t" + c.printable);
  EXPECT_EQ(PrintableFields("12:00:00", c.local), "12:00:00\t" + c.printable);
  // The console writes the same lines from the buffers it keeps, line by
  // line or gathered: a longer line first so that what is left of it would
  // show, and a first field again, then another.
  for (const Console::OutPace pace : {Console::OutPace::kEveryLine, Console::OutPace::kGathered}) {
    std::ostringstream out;
    std::ostringstream err;
    {
      Console console(out, err, false, pace);
      console.OutFields("12:00:00", c.local + "\x1b tail");
      console.OutFields("12:00:00", c.local);
      console.OutFields(c.local, c.local);
      console.Out("x");
    }
    EXPECT_EQ(out.str(), "12:00:00\t" + c.printable + "%1B tail\n12:00:00\t" + c.printable + "\n" +
                             c.printable + "\t" + c.printable + "\nx\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTest,
    testing::Values(PrintableCase{"Plain", "http://s.cn/a", "http://s.cn/a"},
                    PrintableCase{"Empty", "", ""}, PrintableCase{"TabKept", "a\tb", "a\tb"},
                    PrintableCase{"LineBreaks", "http://s.cn/a\r\nX: 1", "http://s.cn/a%0D%0AX: 1"},
                    PrintableCase{"EscapeAndDelete", "\x1b[2Jx\x7f", "%1B[2Jx%7F"},
                    // "推送成功" in code page 936
                    PrintableCase{"Chinese", "\xcd\xc6\xcb\xcd\xb3\xc9\xb9\xa6",
                                  "\xe6\x8e\xa8\xe9\x80\x81\xe6\x88\x90\xe5\x8a\x9f"},
                    PrintableCase{"ChineseThenControl", "\xb3\xc9\n", "\xe6\x88\x90%0A"}),
    [](const testing::TestParamInfo<PrintableCase>& info) { return info.param.name; });

// Plain text is checked eight bytes at a time: every byte, at every place in
// a run of letters, is escaped as it is alone.
TEST(PrintableUtf8Test, EachByteInsideAPlainRunAsAlone) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone = PrintableUtf8(std::string(1, static_cast<char>(byte)));
    for (std::size_t at = 0; at < 17; ++at) {
      const std::string before(at, 'a'), after(16 - at, 'z');
      ASSERT_EQ(PrintableUtf8(before + static_cast<char>(byte) + after), before + alone + after)
          << "byte " << byte << " at " << at;
    }
  }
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

// The counters show as the status line of a terminal while the run walks
// its list, the last ones told; a file behind standard error gets none.
TEST(ConsoleListenerTest, CountersShowOnATerminalsStatusLineOnly) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "terminal" : "file");
    std::ostringstream out;
    std::ostringstream err;
    {
      Console console(out, err, live);
      ConsoleListener listener(console, "push", CrawlProgress::Lines::kLiveOnly);
      listener.OnCounter(app::Counter::kFound, {.found = 10});
      listener.OnPhase(app::RunPhase::kWalking);
      listener.OnCounter(app::Counter::kProgress,
                         {.found = 10, .succeeded = 3, .pushed = 4, .remainingQuota = 5});
      listener.OnPhase(app::RunPhase::kEnded);
    }
    const std::string status = "pushing: 3/10 done, 4 sent, quota left 5";
    if (live) {
      EXPECT_NE(err.str().find("pushing: 0/10 done, 0 sent, quota left 0"), std::string::npos);
      EXPECT_NE(err.str().find(status), std::string::npos);
    } else {
      EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace corvanel::cli
