// The files of the push log and the report as a careful program opens them:
// regular files only, without waiting on a pipe, and a symbolic link only
// where no one else could have planted it.
#include "app/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/PushLogTestSupport.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace {

using namespace push_log_testing;

struct Opener {
  const char* name;
  Expected<LogFile, FileError> (*open)(const fs::path&);
};
const Opener kOpeners[] = {{"read", &LogFile::OpenToRead},
                           {"append", &LogFile::OpenToAppend},
                           {"create", &LogFile::CreateToAppend}};

class LogFileTest : public PushLogTest {
 protected:
  // Every way of opening refuses `path`, saying `why`.
  void ExpectRefused(const fs::path& path, std::string_view why) {
    for (const Opener& opener : kOpeners) {
      Expected<LogFile, FileError> file = opener.open(path);
      ASSERT_FALSE(file) << opener.name << " " << path;
      EXPECT_NE(file.Error().message.find(why), std::string::npos)
          << opener.name << ": " << file.Error().message;
    }
  }
};

TEST_F(LogFileTest, PipesAndDevicesAreRefusedWithoutWaiting) {
  const fs::path fifo = m_dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectRefused(fifo, "not a regular file");
  ExpectRefused("/dev/zero", "not a regular file");
  fs::create_directory(m_dir / "folder");
  ExpectRefused(m_dir / "folder", "a folder, not a file");
  // A link of this user's to a device is followed, and the device refused.
  fs::create_symlink("/dev/zero", m_dir / "zero");
  ExpectRefused(m_dir / "zero", "not a regular file");

  // The push log says so once and goes on; nothing hangs.
  PushLog log(m_dir, m_clock);
  fs::create_symlink(fifo, log.FileName());
  const std::vector<FileError> problems = log.Load();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].message.find("not a regular file"), std::string::npos);
  EXPECT_TRUE(log.Append(PushLog::EntryFor("a")).has_value());
}

TEST_F(LogFileTest, LinksIntoFoldersOthersCanWriteAreRefused) {
  const fs::path shared = m_dir / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);  // as /tmp is, less the sticky bit
  WriteFileBytes(shared / "target.txt", "theirs");
  fs::create_symlink(shared / "target.txt", m_dir / "link");
  ExpectRefused(m_dir / "link", "a symbolic link into a folder that other users can write");
  EXPECT_EQ(ReadFileBytes(shared / "target.txt"), "theirs") << "not emptied";

  // A dangling link there is not created through either.
  fs::create_symlink(shared / "new.txt", m_dir / "dangling");
  ExpectRefused(m_dir / "dangling", "other users can write");
  EXPECT_FALSE(fs::exists(shared / "new.txt"));

  // The rewrite after midnight keeps to the same rule.
  EXPECT_FALSE(ReplaceFile(m_dir / "link", "x"));
  EXPECT_EQ(ReadFileBytes(shared / "target.txt"), "theirs");
}

TEST_F(LogFileTest, LinksMadeByAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const fs::path kept = m_dir / "kept";
  fs::create_directory(kept);
  WriteFileBytes(kept / "target.txt", "kept");
  fs::create_symlink(kept / "target.txt", m_dir / "planted");
  ASSERT_EQ(lchown((m_dir / "planted").c_str(), 12345, 12345), 0);
  ExpectRefused(m_dir / "planted", "a symbolic link made by another user");
  EXPECT_EQ(ReadFileBytes(kept / "target.txt"), "kept");

  // Today's log planted so: not appended to, said once.
  PushLog log(m_dir, m_clock);
  fs::create_symlink(kept / "target.txt", log.FileName());
  ASSERT_EQ(lchown(log.FileName().c_str(), 12345, 12345), 0);
  EXPECT_EQ(log.Load().size(), 1u);
  EXPECT_TRUE(log.Append(PushLog::EntryFor("a")).has_value());
  EXPECT_EQ(ReadFileBytes(kept / "target.txt"), "kept");
}

// The rewrite's temporary file is made new: a link planted at its name is
// never written through, and when the rename fails the old file stays.
TEST_F(LogFileTest, ReplacingNeverWritesThroughAPlantedTemporary) {
  const fs::path file = m_dir / "log.txt";
  WriteFileBytes(file, "old");
  WriteFileBytes(m_dir / "victim", "victim");
  // Every name the program's counter could reach in this test program.
  for (int n = 0; n < 200; ++n) {
    fs::create_symlink(m_dir / "victim",
                       text::PathFromUtf8(text::PathToUtf8(file) + ".tmp-" +
                                          std::to_string(getpid()) + "-" + std::to_string(n)));
  }
  // Past so many taken names it may give up, but never write through one.
  const Expected<FileState, FileError> replaced = ReplaceFile(file, "new");
  EXPECT_EQ(ReadFileBytes(file), replaced ? "new" : "old");
  EXPECT_EQ(ReadFileBytes(m_dir / "victim"), "victim");
}

}  // namespace
}  // namespace corvanel::app
