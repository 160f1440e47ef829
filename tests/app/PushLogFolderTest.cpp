#include "app/PushLogFolder.h"

#include <gtest/gtest.h>

#include <map>

#include "loopback/TempDir.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace {

struct FolderCase {
  const char* name;
  bool programDirWritable;
  std::map<std::string, std::string> environment;  // values below the temporary folder
  const char* expected;  // below the temporary folder; "program" for the program's folder
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class DefaultPushLogFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(DefaultPushLogFolderTest, IsBesideTheProgramUnlessThatCannotBeWritten) {
  const FolderCase& c = GetParam();
  loopback::TempDir temp;
  // A folder that does not exist cannot be written, whoever runs the test
  // (root may write a read-only one).
  const std::filesystem::path program =
      c.programDirWritable ? temp.Path() : temp.Path() / "usr" / "bin";
  const EnvironmentReader environment =
      [&](std::string_view name) -> std::optional<text::Utf8Text> {
    const auto found = c.environment.find(std::string(name));
    if (found == c.environment.end()) return std::nullopt;
    return text::PathToUtf8(temp.Path() / found->second);
  };

  // Not root, whoever runs the test.
  const std::filesystem::path folder = DefaultPushLogFolder(program, environment, LogFolderUser{});

  const std::filesystem::path expected =
      std::string_view(c.expected) == "program" ? program : temp.Path() / c.expected;
  EXPECT_EQ(folder, expected);
  if (folder != program) {
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "made when missing";
  }
}

// Each system's own place for a user's program data.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPushLogFolderTest,
    testing::Values(
        FolderCase{"WritableProgramFolder", true, {{"LOCALAPPDATA", "local"}}, "program"},
        FolderCase{"InstalledTakesLocalAppData",
                   false,
                   {{"LOCALAPPDATA", "local"}, {"XDG_STATE_HOME", "state"}},
                   "local/corvanel"},
        FolderCase{"NothingBetterStaysWithTheProgram", false, {}, "program"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });
#else
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPushLogFolderTest,
    testing::Values(
        FolderCase{"WritableProgramFolder", true, {{"XDG_STATE_HOME", "state"}}, "program"},
        FolderCase{"InstalledTakesTheStateHome",
                   false,
                   {{"XDG_STATE_HOME", "state"}, {"HOME", "home"}},
                   "state/corvanel"},
        FolderCase{"InstalledTakesHomeWithoutStateHome",
                   false,
                   {{"HOME", "home"}},
                   "home/.local/state/corvanel"},
        FolderCase{"NothingBetterStaysWithTheProgram", false, {}, "program"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });
#endif

#ifndef _WIN32
// Root may write /usr/bin, where the installed program lies: the log goes to
// the system's state folder instead, private to root, made when missing. A
// program of root's own elsewhere keeps its log beside it, as anyone's.
TEST(RootPushLogFolderTest, IsTheSystemStateFolderForAnInstalledProgram) {
  loopback::TempDir temp;
  const LogFolderUser root{.administrator = true,
                           .systemPrograms = temp.Path() / "usr",
                           .systemState = temp.Path() / "var" / "lib" / "corvanel"};
  const std::filesystem::path installed = temp.Path() / "usr" / "bin";
  std::filesystem::create_directories(installed);
  const EnvironmentReader environment =
      [&](std::string_view name) -> std::optional<text::Utf8Text> {
    if (name == "HOME") return text::PathToUtf8(temp.Path() / "root");
    return std::nullopt;
  };

  EXPECT_EQ(DefaultPushLogFolder(installed, environment, root), root.systemState);
  EXPECT_EQ(std::filesystem::status(root.systemState).permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_EQ(DefaultPushLogFolder(installed / "../lib", environment, root), root.systemState);

  const std::filesystem::path built = temp.Path() / "work" / "build" / "bin";
  std::filesystem::create_directories(built);
  EXPECT_EQ(DefaultPushLogFolder(built, environment, root), built);
  EXPECT_EQ(DefaultPushLogFolder(temp.Path() / "usrlocal", environment, root),
            temp.Path() / "root" / ".local" / "state" / "corvanel")
      << "a folder that merely begins like it is not below it";
}
#endif

}  // namespace
}  // namespace corvanel::app
