#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/FastChannel.h"
#include "app/IndexNowTarget.h"
#include "app/InterfaceChannel.h"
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

// The status line of a terminal shows the target being walked while the run
// walks its list: its counts from its URLs' outcomes and its quota as it last
// told it, "unknown" before it told any; a file behind standard error gets none.
TEST(ConsoleListenerTest, TheStatusLineFollowsTheTargetOnATerminalOnly) {
  using Kind = app::UrlOutcome::Kind;
  const auto outcome = [](std::string_view target, Kind kind,
                          std::optional<std::int64_t> quotaLeft) {
    app::UrlOutcome told;
    told.target = target;
    told.kind = kind;
    told.quotaLeft = quotaLeft;
    return told;
  };
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "terminal" : "file");
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::string> shown;
    // The status line as it stands: what follows the last clearing of the line.
    const auto status = [&err] {
      const std::string written = err.str();
      const std::string clear = "\r\x1b[K";
      const std::size_t at = written.rfind(clear);
      return at == std::string::npos ? std::string() : written.substr(at + clear.size());
    };
    {
      Console console(out, err, live);
      ConsoleListener listener(console, "push", CrawlProgress::Lines::kLiveOnly);
      listener.FollowTargets({app::InterfaceChannel::Make(),
                              std::make_shared<app::FastChannel>(2, 1),
                              std::make_shared<app::IndexNowTarget>("k3y-0123456789", "", "")});
      const auto step = [&](const app::UrlOutcome& told) {
        listener.OnUrlDone(told);
        shown.push_back(status());
      };
      listener.OnCounter(app::Counter::kFound, {.found = 4});
      listener.OnPhase(app::RunPhase::kWalking);
      shown.push_back(status());
      // Done earlier, or up to date for the plan: nothing told of the quota yet.
      step(outcome("interface", Kind::kAlreadyDone, std::nullopt));
      step(outcome("interface", Kind::kUpToDate, std::nullopt));
      step(outcome("interface", Kind::kAccepted, 5));
      step(outcome("interface", Kind::kRejected, 5));
      step(outcome("fast", Kind::kAccepted, 8));
      step(outcome("indexnow", Kind::kFailed, std::nullopt));
      listener.OnPhase(app::RunPhase::kEnded);
    }
    if (live) {
      EXPECT_EQ(shown, (std::vector<std::string>{
                           "pushing: 0/4 done, 0 sent, quota left unknown",
                           "pushing: 1/4 done, 0 sent, quota left unknown",
                           "pushing: 2/4 done, 0 sent, quota left unknown",
                           "pushing: 3/4 done, 1 sent, quota left 5",
                           "pushing: 3/4 done, 2 sent, quota left 5",
                           // It takes only the first of the list: no "of".
                           "pushing to the fast channel: 1 done, 1 sent, quota left 8",
                           // No quota to tell.
                           "pushing to IndexNow: 0/4 done, 1 sent",
                       }));
      EXPECT_EQ(err.str().find("quota left 0"), std::string::npos);
    } else {
      EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace corvanel::cli
