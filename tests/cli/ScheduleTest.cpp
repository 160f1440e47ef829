/*
 * Registers a daily run through the command line, then looks it up with FindDailyPush to see what
 * the system's scheduler really holds. Both ways in share the fixture's environment, so they look
 * at the same place. The fixture removes the registration after each test, which matters because a
 * scheduler's state can outlive the test that made it. Bad arguments must leave nothing
 * registered, and a unit written by hand must survive both registering and removing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "cli/DailySchedule.h"
#include "common/Wine.h"
#include "text/Paths.h"

// `schedule`: the daily run registered with the system's own scheduler (the
// Task Scheduler under Wine, the user's systemd units on Linux), read back
// from there, and removed.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::Lines;
using cli_testing::Outcome;

class ScheduleTest : public CliTest {
 protected:
  // Set before a test body runs, so that no command reads or writes the real user's units.
  ScheduleTest() {
    // Linux: the user's unit folder inside the test's own.
    m_variables["XDG_CONFIG_HOME"] = text::PathToUtf8(m_files.Path() / "config");
  }
  // Cleans up even when an ASSERT left the test early. The base fixture is still alive at this
  // point, so RunCli can be used, and removing with nothing registered is harmless.
  ~ScheduleTest() override { RunCli({"schedule", "--remove"}); }

  // Hands over the same variable lookup that the command line uses, so a direct search finds what
  // RunCli registered.
  ScheduleEnvironment Surroundings() const { return {m_environment.getEnv}; }
};

TEST_F(ScheduleTest, RegistersReadsBackAndRemovesTheDailyRun) {
  // An empty file is enough here: it has to be readable, as the UnreadableConfig case shows.
  m_files.Write("sites.toml", "");
  const std::string config = text::PathToUtf8(m_files.Path() / "sites.toml");
  Outcome outcome = RunCli({"schedule", "--at", "07:05", "--config", config});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_NE(outcome.out.find("the daily run is scheduled at 07:05"), std::string::npos)
      << outcome.out;

  // The result has three states: an error, success without a value when nothing is registered, and
  // success with the daily run. Hence the double dereference below.
  const auto found = FindDailyPush(Surroundings());
  if (testing_fixtures::RunningUnderWine()) {
    // Wine's Task Scheduler keeps a task's settings but drops its triggers
    // and actions when it stores it: only that the task is there can be read.
    ASSERT_FALSE(found);
    EXPECT_EQ(found.Error(), "the task \"Corvanel push\" has no daily time");
  } else {
    ASSERT_TRUE(found) << found.Error();
    ASSERT_TRUE(found->has_value());
    const DailyPush& push = **found;
    EXPECT_EQ(push.hour, 7);
    EXPECT_EQ(push.minute, 5);
    // Compares the file name alone, as the folder depends on where the tests are built.
    EXPECT_EQ(text::PathToUtf8(push.program.filename()), ProgramFileName());
    EXPECT_EQ(push.arguments, (std::vector<std::string>{"run", "--config", config}));

    outcome = RunCli({"schedule"});
    EXPECT_EQ(outcome.code, kExitOk);
    EXPECT_NE(outcome.out.find("every day at 07:05: "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(" run --config " + config), std::string::npos) << outcome.out;

    // Registering again replaces the time.
    ASSERT_EQ(RunCli({"schedule", "--at", "23:59"}).code, kExitOk);
    const auto replaced = FindDailyPush(Surroundings());
    ASSERT_TRUE(replaced && replaced->has_value());
    EXPECT_EQ((*replaced)->hour, 23);
    // The second registration gave no --config, so the old one must be gone too: a new
    // registration replaces the whole command, not just the time.
    EXPECT_EQ((*replaced)->arguments, (std::vector<std::string>{"run"}));
  }

  outcome = RunCli({"schedule", "--remove"});
  EXPECT_EQ(outcome.code, kExitOk);
  EXPECT_NE(outcome.out.find("the daily run is removed"), std::string::npos) << outcome.out;
  // Holds under Wine as well: once the task is removed the lookup succeeds with no value, where
  // before it gave an error.
  const auto gone = FindDailyPush(Surroundings());
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  // Removing twice is no failure; just the message differs.
  outcome = RunCli({"schedule", "--remove"});
  EXPECT_EQ(outcome.code, kExitOk);
  EXPECT_EQ(outcome.out, "no daily run was scheduled\n");
  EXPECT_EQ(RunCli({"schedule"}).out, "no daily run is scheduled\n");
}

// Arguments that must be refused, with a piece of text that the error line has to contain.
struct BadSchedule {
  const char* name;
  std::vector<std::string> args;
  const char* named;
};
void PrintTo(const BadSchedule& c, std::ostream* os) { *os << c.name; }

class BadScheduleTest : public ScheduleTest, public testing::WithParamInterface<BadSchedule> {};

TEST_P(BadScheduleTest, OneLineAndExitCode2AndNothingRegistered) {
  const Outcome outcome = RunCli(GetParam().args);
  EXPECT_EQ(outcome.code, kExitUsage);
  const std::vector<std::string> lines = Lines(outcome.err);
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  EXPECT_TRUE(lines[0].starts_with("corvanel-cli schedule: ")) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().named), std::string::npos) << lines[0];
  // The lookup itself must succeed, so that an error is not mistaken for an empty schedule.
  const auto found = FindDailyPush(Surroundings());
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->has_value());
}

// The first two cases sit just past the limits, 23 for the hour and 59 for the minute. For
// RemoveAndTime "--" is enough to show that an option is named, because the line's fixed start,
// "corvanel-cli schedule: ", has no double hyphen.
INSTANTIATE_TEST_SUITE_P(
    Schedule, BadScheduleTest,
    testing::Values(BadSchedule{"HourPastTheDay", {"schedule", "--at", "24:00"}, "HH:MM"},
                    BadSchedule{"MinutePastTheHour", {"schedule", "--at", "06:60"}, "HH:MM"},
                    BadSchedule{"NotATime", {"schedule", "--at", "6.30"}, "HH:MM"},
                    BadSchedule{"Seconds", {"schedule", "--at", "06:30:00"}, "HH:MM"},
                    BadSchedule{"ConfigWithoutTime", {"schedule", "--config", "x.toml"}, "--at"},
                    BadSchedule{"RemoveAndTime", {"schedule", "--at", "06:30", "--remove"}, "--"},
                    BadSchedule{"UnreadableConfig",
                                {"schedule", "--at", "06:30", "--config", "/nonexistent/s.toml"},
                                "--config: cannot read /nonexistent/s.toml"}),
    [](const testing::TestParamInfo<BadSchedule>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A unit the user wrote is theirs: neither replaced nor removed.
TEST_F(ScheduleTest, LeavesAUnitWrittenByHandAsItIs) {
  // The path lies below the "config" folder that the fixture gives as XDG_CONFIG_HOME, so the
  // command comes upon this file as the user's own timer.
  m_files.Write("config/systemd/user/corvanel-push.timer", "[Timer]\nOnCalendar=daily\n");
  Outcome outcome = RunCli({"schedule", "--at", "06:30"});
  EXPECT_EQ(outcome.code, kExitFailed);
  EXPECT_NE(outcome.err.find("was written by hand"), std::string::npos) << outcome.err;
  outcome = RunCli({"schedule", "--remove"});
  EXPECT_EQ(outcome.code, kExitFailed);
  // Checked after both commands, byte for byte, so neither may have rewritten the file.
  EXPECT_EQ(loopback::ReadFileBytes(m_files.Path() / "config/systemd/user/corvanel-push.timer"),
            "[Timer]\nOnCalendar=daily\n");
}
#endif

}  // namespace
}  // namespace corvanel::cli
