#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include "common/LoopbackHttps.h"
#include "loopback/LoopbackServer.h"
#include "text/Codepage.h"

namespace corvanel::update {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using loopback::Scheme;

class RecordingPrompt final : public UpdatePrompt {
 public:
  explicit RecordingPrompt(bool answer) : m_answer(answer) {}
  bool AskToUpdate(const text::Text& message) override {
    messages.push_back(message);
    return m_answer;
  }
  void OpenAddress(const std::string& utf8Address) override { opened.push_back(utf8Address); }

  std::vector<text::Text> messages;
  std::vector<std::string> opened;

 private:
  bool m_answer;
};

class VersionCheckTest : public testing::Test {
 protected:
  VersionCheckTest() : m_server(testing_fixtures::HttpsWhereAvailable()) {}
  void SetUp() override { CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS(); }

  VersionCheckSettings Settings() const {
    VersionCheckSettings settings;
    settings.programVersion = 2.1;  // the answers below are read against it
    settings.updateHost = "127.0.0.1:" + std::to_string(m_server.Port());
    settings.supportContact = "12345";
    settings.transport.extraCaFile = m_server.CaFile();
    return settings;
  }

  void AnswerUtf8(const std::string& body) {
    m_server.Route("/baidu_upload.php",
                   [body](const RecordedRequest&) { return Response::Ok(body); });
  }

  LoopbackServer m_server;
};

struct AnswerCase {
  const char* name;
  std::string body;  // UTF-8
  bool prompts;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class VersionAnswerTest : public VersionCheckTest,
                          public testing::WithParamInterface<AnswerCase> {};

TEST_P(VersionAnswerTest, PromptsOnlyForANewerVersion) {
  const AnswerCase& c = GetParam();
  AnswerUtf8(c.body);
  RecordingPrompt prompt(true);
  const VersionCheckOutcome outcome = VersionCheck(Settings(), prompt);
  EXPECT_EQ(prompt.messages.size(), c.prompts ? 1u : 0u);
  EXPECT_EQ(outcome, c.prompts ? VersionCheckOutcome::kUpdateAccepted : VersionCheckOutcome::kGoOn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionAnswerTest,
    testing::Values(AnswerCase{"Same", "最新版本[2.1]下载地址[https://x/]", false},
                    AnswerCase{"SameWithTrailingZero", "最新版本[2.10]", false},
                    AnswerCase{"Newer", "最新版本[2.11]下载地址[https://x/]", true},
                    AnswerCase{"WholeNumber", "<p>下载地址[https://x/] 最新版本[3]</p>", true},
                    AnswerCase{"Older", "最新版本[1.9]", false},
                    AnswerCase{"FullWidthDigits", "最新版本[３]", true},
                    AnswerCase{"UnrelatedPage", "<html><body>hello</body></html>", false},
                    AnswerCase{"Empty", "", false},
                    AnswerCase{"InfiniteVersionIsNoVersion", "最新版本[1e999]", false},
                    // Over the answer's size limit: no answer at all.
                    AnswerCase{"OversizedAnswer", "最新版本[9]" + std::string(70000, ' '), false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(VersionCheckTest, AsksWithThePromptTextAndOpensTheAddress) {
  AnswerUtf8("最新版本[2.2]下载地址[https://example.com/new.zip]");
  RecordingPrompt prompt(true);
  EXPECT_EQ(VersionCheck(Settings(), prompt), VersionCheckOutcome::kUpdateAccepted);
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(text::AnsiToUtf8(prompt.messages[0]),
            "有新版本更新,是否更新！\r\n不更新将无法继续使用。\r\n若无法下载联系QQ：12345");
  EXPECT_EQ(prompt.opened, (std::vector<std::string>{"https://example.com/new.zip"}));
  ASSERT_EQ(m_server.RequestCount(), 1u);
  EXPECT_EQ(m_server.Requests()[0].method, "GET");
}

TEST_F(VersionCheckTest, DeclineEndsTheProgram) {
  AnswerUtf8("最新版本[9]下载地址[https://example.com/]");
  RecordingPrompt prompt(false);
  EXPECT_EQ(VersionCheck(Settings(), prompt), VersionCheckOutcome::kUpdateDeclined);
  EXPECT_TRUE(prompt.opened.empty());
}

TEST_F(VersionCheckTest, OnlyWebAddressesReachTheBrowser) {
  for (const char* address : {"file:///etc/passwd", "C:\\tool\\setup.exe", "", "javascript:x"}) {
    AnswerUtf8(std::string("最新版本[9]下载地址[") + address + "]");
    RecordingPrompt prompt(true);
    EXPECT_EQ(VersionCheck(Settings(), prompt), VersionCheckOutcome::kUpdateAccepted) << address;
    EXPECT_TRUE(prompt.opened.empty()) << address;
  }
}

TEST_F(VersionCheckTest, UnreachableOrUntrustedEndpointLetsStartUpGoOn) {
  AnswerUtf8("最新版本[9]");
  RecordingPrompt prompt(true);
  VersionCheckSettings untrusted = Settings();
  untrusted.transport.extraCaFile.clear();
  EXPECT_EQ(VersionCheck(untrusted, prompt), VersionCheckOutcome::kGoOn);
  m_server.Stop();
  EXPECT_EQ(VersionCheck(Settings(), prompt), VersionCheckOutcome::kGoOn);
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(VersionCheckTest, EmptyHostSkipsTheCheck) {
  RecordingPrompt prompt(true);
  VersionCheckSettings settings = Settings();
  settings.updateHost.clear();
  EXPECT_EQ(VersionCheck(settings, prompt), VersionCheckOutcome::kGoOn);
  EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST(IsNewerTest, ThresholdIsATenMillionth) {
  EXPECT_FALSE(IsNewer(2.1, 2.1));
  EXPECT_FALSE(IsNewer(2.10000005, 2.1));
  EXPECT_TRUE(IsNewer(2.1000002, 2.1));
  EXPECT_FALSE(IsNewer(0, 2.1));
}

}  // namespace
}  // namespace corvanel::update
