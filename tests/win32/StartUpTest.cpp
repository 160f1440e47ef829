#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback/TempDir.h"
#include "text/Codepage.h"
#include "win32/DesktopUpdatePrompt.h"
#include "win32/MessageBox.h"
#include "win32/Program.h"
#include "win32/TransparentLabel.h"
#include "win32/Win32TestSupport.h"

namespace corvanel::win32 {
namespace {

using testing::MessageBoxAnswerer;
using testing::PumpPending;

struct BoxCase {
  MessageBoxFlags flags;
  std::optional<const char*> title;  // UTF-8; none: the default title
  unsigned shownFlags;
  const wchar_t* shownTitle;
};

class MessageBoxCallTest : public ::testing::TestWithParam<BoxCase> {};

// Task-modal (0x2000) with the caller's icon and buttons; "信息：" when no
// title is given, while an empty title stays empty.
TEST_P(MessageBoxCallTest, FlagsAndTitle) {
  const BoxCase& box = GetParam();
  std::optional<text::Text> title;
  if (box.title) title = text::Utf8ToAnsi(*box.title);
  const MessageBoxCall call = MessageBoxCallOf(text::Utf8ToAnsi("Token未填写！"), box.flags, title);
  EXPECT_EQ(call.flags, box.shownFlags);
  EXPECT_EQ(call.title, box.shownTitle);
  EXPECT_EQ(call.text, L"Token未填写！");
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxCallTest,
    ::testing::Values(BoxCase{MessageBoxFlags::kStopOk, "", 16 | 0x2000, L""},
                      BoxCase{MessageBoxFlags::kExclamationOk, "", 48 | 0x2000, L""},
                      BoxCase{MessageBoxFlags::kInformationYesNo, std::nullopt, 68 | 0x2000,
                              L"信息："},
                      BoxCase{MessageBoxFlags::kStopOk, "出错", 16 | 0x2000, L"出错"}));

TEST(UpdatePromptTest, AsksWithTheDefaultTitleAndOpensTheAddress) {
  std::vector<std::wstring> opened;
  DesktopUpdatePrompt prompt([&opened](const std::wstring& address) { opened.push_back(address); });
  const text::Text question = text::Utf8ToAnsi("有新版本更新,是否更新！");
  {
    MessageBoxAnswerer answerer(IDYES);
    EXPECT_TRUE(prompt.AskToUpdate(question));
    ASSERT_TRUE(answerer.Answered());
    EXPECT_EQ(answerer.Title(), L"信息：");
    EXPECT_EQ(answerer.Text(), L"有新版本更新,是否更新！");
  }
  {
    MessageBoxAnswerer answerer(IDNO);
    EXPECT_FALSE(prompt.AskToUpdate(question));
    ASSERT_TRUE(answerer.Answered());
  }
  prompt.OpenAddress("https://download.example/更新.zip");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], L"https://download.example/更新.zip");
}

// Never asked: these tests reach no update endpoint that answers.
class UnaskedPrompt final : public update::UpdatePrompt {
 public:
  bool AskToUpdate(const text::Text&) override {
    ++asked;
    return false;
  }
  void OpenAddress(const std::string&) override { ++asked; }
  int asked = 0;
};

TEST(StartUpTest, AnUnreachableUpdateEndpointLetsTheWindowOpen) {
  loopback::TempDir folder;
  StartUpSettings settings;
  settings.versionCheck.programVersion = 2.1;
  // Nothing listens there: the connection is refused at once.
  settings.versionCheck.updateHost = "127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort());
  settings.window.engine.submitEndpoint = "http://data.zz.baidu.com/urls";
  settings.pushLogFolder = folder.Path();
  UnaskedPrompt prompt;
  const std::unique_ptr<Program> program = Program::Start(std::move(settings), prompt);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(prompt.asked, 0);
  HWND window = program->Window().Handle();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(WindowText(window), L"Corvanel");

  // Closing the window ends the message loop.
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(RunMessageLoop(window), 0);
  EXPECT_EQ(program->Window().Handle(), nullptr);
}

TEST(StartUpTest, TheProgramFolderHoldsTheRunningProgram) {
  const std::filesystem::path folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::exists(folder / L"win32_test.exe"));
}

}  // namespace
}  // namespace corvanel::win32
