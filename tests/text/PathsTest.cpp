#include "text/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

namespace corvanel::text {
namespace {

// "2026-12-17推送成功日志.txt" in UTF-8.
constexpr std::string_view kLogName =
    "2026-12-17\xE6\x8E\xA8\xE9\x80\x81\xE6\x88\x90\xE5\x8A\x9F\xE6\x97\xA5\xE5\xBF\x97.txt";

TEST(PathsTest, ChineseFileNameLandsOnDiskAsTyped) {
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("corvanel-paths-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(folder, error);
  ASSERT_TRUE(std::filesystem::create_directories(folder, error)) << error.message();

  const std::filesystem::path file = folder / PathFromUtf8(kLogName);
  EXPECT_EQ(PathToUtf8(file.filename()), kLogName);
  { std::ofstream(file) << "x"; }

  std::vector<Utf8Text> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(PathToUtf8(entry.path().filename()));
  }
  EXPECT_EQ(names, std::vector<Utf8Text>{Utf8Text(kLogName)});
  std::filesystem::remove_all(folder, error);
}

TEST(PathsTest, FoldersJoinAndComeBackWhole) {
  const std::filesystem::path path = PathFromUtf8("\xE7\xAB\x99\xE7\x82\xB9/sub/a b.txt");
  EXPECT_EQ(PathToUtf8(path.filename()), "a b.txt");
  EXPECT_EQ(PathToUtf8(path.parent_path().parent_path()), "\xE7\xAB\x99\xE7\x82\xB9");
  EXPECT_EQ(PathToUtf8(PathFromUtf8("")), "");
}

}  // namespace
}  // namespace corvanel::text
