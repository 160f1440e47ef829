#include "win32/InputMemory.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <map>
#include <memory>
#include <string>

#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "win32/MainWindow.h"
#include "win32/TransparentLabel.h"
#include "win32/WideText.h"
#include "win32/Win32TestSupport.h"

namespace corvanel::win32 {
namespace {

using testing::MessageBoxAnswerer;
using testing::PumpPending;
using testing::PumpUntil;

// Nothing listens on port 1: the run starts and ends at once.
constexpr wchar_t kSite[] = L"http://127.0.0.1:1/站点/";
constexpr char kEndpoint[] = "http://127.0.0.1:1/urls";
constexpr wchar_t kToken[] = L"令牌 tOk3n-0123456789abcdef";

std::string Bytes(const std::wstring& wide) {
  return {reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)};
}

// Whether a key or value name below `key`, or a value's data, holds `wide`
// (as UTF-16 or UTF-8).
bool RegistryHolds(HKEY key, const std::wstring& wide) {
  DWORD keys = 0, longestKey = 0, values = 0, longestValue = 0, largestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, &longestKey, nullptr, &values,
                       &longestValue, &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::string utf16 = Bytes(wide);
  const std::string utf8 = Utf8FromWide(wide);
  std::wstring name(longestValue + 1, L'\0');
  std::string data(largestData, '\0');
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLength = longestValue + 1;
    DWORD size = largestData;
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, nullptr,
                      reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
      continue;
    }
    const std::string held = data.substr(0, size);
    if (name.substr(0, nameLength).find(wide) != std::wstring::npos ||
        held.find(utf16) != std::string::npos || held.find(utf8) != std::string::npos) {
      return true;
    }
  }
  std::wstring child(longestKey + 1, L'\0');
  for (DWORD i = 0; i < keys; ++i) {
    DWORD length = longestKey + 1;
    if (RegEnumKeyExW(key, i, child.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      continue;
    }
    const std::wstring childName = child.substr(0, length);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(key, childName.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) continue;
    const bool holds = childName.find(wide) != std::wstring::npos || RegistryHolds(opened, wide);
    RegCloseKey(opened);
    if (holds) return true;
  }
  return false;
}

struct RegistryText {
  DWORD type;
  std::wstring text;
  bool operator==(const RegistryText&) const = default;
};

// Every value of HKEY_CURRENT_USER\<path>, by name.
std::map<std::wstring, RegistryText> RegistryValues(const std::wstring& path) {
  std::map<std::wstring, RegistryText> found;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return found;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                      &size) != ERROR_SUCCESS) {
      break;
    }
    found[std::wstring(name, nameLength)] = {type, data};
  }
  RegCloseKey(key);
  return found;
}

// A window over a memory of a name of its own, which it removes again.
class InputMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pushLog = std::make_unique<app::PushLog>(m_folder.Path(), m_clock);
    m_name = L"Corvanel test " + std::to_wstring(GetCurrentProcessId()) + L" " +
             WideFromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  void TearDown() override {
    CloseWindow();
    RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey().c_str());
    CredDeleteW(TokenTarget().c_str(), CRED_TYPE_GENERIC, 0);
  }

  // Where the program's own documentation says the input goes.
  std::wstring SettingsKey() const { return L"Software\\Corvanel\\" + m_name; }
  std::wstring TokenTarget() const { return m_name + L"/token"; }

  void OpenWindow() {
    MainWindowSettings settings;
    settings.engine.submitEndpoint = kEndpoint;
    settings.openUrl = [](const std::wstring&) {};
    settings.memory = std::make_shared<InputMemory>(m_name);
    m_window = std::make_unique<MainWindow>(*m_pushLog, m_clock, std::move(settings));
    m_window->Show();
    PumpPending();
  }

  void CloseWindow() {
    m_window.reset();
    PumpPending();
  }

  std::wstring Text(const char* box) const { return WindowText(m_window->Control(box)); }

  void Type(const wchar_t* site, const wchar_t* token, const wchar_t* depth) {
    SetWindowTextW(m_window->Control("编辑框_site"), site);
    SetWindowTextW(m_window->Control("编辑框_token"), token);
    SetWindowTextW(m_window->Control("编辑框_爬取深度"), depth);
  }

  void ClickStart() { SendMessageW(m_window->Control("按钮_开始推送"), BM_CLICK, 0, 0); }

  // Starts a run with this input in a window of its own, and closes it once the run ended.
  void RunWith(const wchar_t* site, const wchar_t* token, const wchar_t* depth) {
    OpenWindow();
    Type(site, token, depth);
    ClickStart();
    ASSERT_TRUE(PumpUntil([this] { return !m_window->IsRunning(); }));
    CloseWindow();
  }

  loopback::TempDir m_folder;
  testing_fixtures::FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  std::unique_ptr<app::PushLog> m_pushLog;
  std::wstring m_name;
  std::unique_ptr<MainWindow> m_window;
};

TEST_F(InputMemoryTest, ASecondWindowShowsTheInputOfTheRunStarted) {
  RunWith(kSite, kToken, L"3");
  OpenWindow();
  EXPECT_EQ(Text("编辑框_site"), kSite);
  EXPECT_EQ(Text("编辑框_token"), kToken);
  EXPECT_EQ(Text("编辑框_爬取深度"), L"3");
  // What a run reads, too.
  EXPECT_EQ(m_window->Input().Token(), LocalFromWide(kToken));
  EXPECT_EQ(m_window->Input().Depth(), "3");
}

TEST_F(InputMemoryTest, SiteAndDepthAreRegistryTextsAndTheTokenOnlyACredential) {
  RunWith(kSite, kToken, L"3");
  const std::map<std::wstring, RegistryText> expected = {{L"site", {REG_SZ, kSite}},
                                                         {L"depth", {REG_SZ, L"3"}}};
  EXPECT_EQ(RegistryValues(SettingsKey()), expected);
  // The search finds what the registry holds, and the token is not among it.
  EXPECT_TRUE(RegistryHolds(HKEY_CURRENT_USER, kSite));
  EXPECT_FALSE(RegistryHolds(HKEY_CURRENT_USER, kToken));

  CREDENTIALW* credential = nullptr;
  ASSERT_TRUE(CredReadW(TokenTarget().c_str(), CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                        credential->CredentialBlobSize),
            Bytes(kToken));
  CredFree(credential);
}

TEST_F(InputMemoryTest, ANameWithNothingKeptShowsTheBoxesAsMade) {
  OpenWindow();
  EXPECT_EQ(Text("编辑框_site"), L"");
  EXPECT_EQ(Text("编辑框_token"), L"");
  EXPECT_EQ(Text("编辑框_爬取深度"), L"5");
}

TEST_F(InputMemoryTest, InputTheChecksRefuseIsNotKept) {
  RunWith(kSite, kToken, L"3");
  OpenWindow();
  Type(L"http://127.0.0.1:1/other/", L"", L"7");
  MessageBoxAnswerer answerer(IDOK);
  ClickStart();
  ASSERT_TRUE(answerer.Answered());
  EXPECT_EQ(answerer.Text(), L"Token未填写！");
  CloseWindow();

  OpenWindow();
  EXPECT_EQ(Text("编辑框_site"), kSite);
  EXPECT_EQ(Text("编辑框_token"), kToken);
  EXPECT_EQ(Text("编辑框_爬取深度"), L"3");
}

TEST_F(InputMemoryTest, ATokenTheCredentialManagerRefusesIsSaidOnce) {
  // Longer than the Credential Manager keeps (CRED_MAX_CREDENTIAL_BLOB_SIZE bytes).
  const std::wstring token(CRED_MAX_CREDENTIAL_BLOB_SIZE, L't');
  OpenWindow();
  Type(kSite, token.c_str(), L"3");
  for (int run = 0; run < 2; ++run) {
    ClickStart();
    ASSERT_TRUE(PumpUntil([this] { return !m_window->IsRunning(); }));
  }
  PumpPending();
  const std::wstring activity = Text("编辑框3");
  const std::wstring said = L"Token未能保存到Windows凭据管理器，下次启动需重新填写：";
  const std::size_t first = activity.find(said);
  ASSERT_NE(first, std::wstring::npos) << Utf8FromWide(activity);
  EXPECT_EQ(activity.find(said, first + 1), std::wstring::npos);
  CloseWindow();
  OpenWindow();
  EXPECT_EQ(Text("编辑框_token"), L"");
}

}  // namespace
}  // namespace corvanel::win32
