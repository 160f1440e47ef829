#include "app/PushEngine.h"

#include <gtest/gtest.h>

#include "PushRunFixture.h"
#include "app/RunTexts.h"

// The Start click's checks and the texts a refused input shows.
namespace corvanel::app::testing_run {
namespace {

struct CheckCase {
  const char* name;
  const char* site;  // UTF-8
  const char* token;
  const char* refused;  // the event that tells the refusal; nullptr: the run may start
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckInputTest : public PushEngineTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckInputTest, TellsWhichInputWasRefused) {
  const CheckCase& c = GetParam();
  m_front.site = text::Utf8ToAnsi(c.site);
  m_front.token = text::Utf8ToAnsi(c.token);

  EXPECT_EQ(CheckRunInput(m_front, m_front), c.refused == nullptr);
  if (c.refused == nullptr) {
    EXPECT_TRUE(m_front.Events().empty());
  } else {
    EXPECT_EQ(m_front.Events(), std::vector<std::string>{c.refused});
  }
  EXPECT_EQ(m_site.RequestCount(), 0u) << "a check fetches nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CheckInputTest,
    testing::Values(CheckCase{"Fine", "https://www.example.com/", "tok", nullptr},
                    CheckCase{"NoScheme", "www.example.com", "tok", "refused site"},
                    CheckCase{"CapitalScheme", "HTTP://WWW.EXAMPLE.COM/", "tok", "refused site"},
                    CheckCase{"HttpAnywhere", "ftp://example.com/http", "tok", nullptr},
                    CheckCase{"EmptyToken", "http://example.com/", "", "refused token"},
                    CheckCase{"BlankToken", "http://example.com/", "   ", nullptr},
                    CheckCase{"SiteIsCheckedFirst", "", "", "refused site"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(RunTextsTest, RefusedInputMessagesAreTheWindowsTextsInCodePage936) {
  EXPECT_EQ(texts::InputRefused(InputProblem::kSiteWithoutHttp),
            "URL\xC1\xB4\xBD\xD3\xD3\xD0\xCE\xF3,\xC7\xEB\xBC\xEC\xB2\xE9\xA3\xA1\r\n"
            "\xBC\xEC\xB2\xE9\xA3\xBA\xCA\xC7\xB7\xF1\xB4\xF8\xD3\xD0http\xBB\xF2https")
      << "URL链接有误,请检查！\\r\\n检查：是否带有http或https, byte for byte";
  EXPECT_EQ(texts::InputRefused(InputProblem::kEmptyToken), "Token\xCE\xB4\xCC\xEE\xD0\xB4\xA3\xA1")
      << "Token未填写！";
}

}  // namespace
}  // namespace corvanel::app::testing_run
