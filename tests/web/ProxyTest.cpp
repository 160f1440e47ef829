#include "web/Proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Which proxy a request takes: the environment's variables as curl reads
// them, or one given for all.
namespace corvanel::web {
namespace {

struct EnvironmentCase {
  const char* name;
  std::map<std::string, std::string> variables;
  ProxySettings expected;
};
void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

class ProxyFromEnvironmentTest : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(ProxyFromEnvironmentTest, ReadsTheVariablesAsCurlDoes) {
  const EnvironmentCase& c = GetParam();
  const ProxySettings proxy =
      ProxyFromEnvironment([&c](std::string_view name) -> std::optional<std::string> {
        const auto found = c.variables.find(std::string(name));
        if (found == c.variables.end()) return std::nullopt;
        return found->second;
      });
  EXPECT_EQ(proxy.forHttp, c.expected.forHttp);
  EXPECT_EQ(proxy.forHttps, c.expected.forHttps);
  EXPECT_EQ(proxy.noProxy, c.expected.noProxy);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyFromEnvironmentTest,
    testing::Values(
        EnvironmentCase{"None", {}, {}},
        EnvironmentCase{"EachScheme",
                        {{"http_proxy", "http://p:1"}, {"https_proxy", "http://q:2"}},
                        {.forHttp = "http://p:1", .forHttps = "http://q:2"}},
        // A CGI program's HTTP_PROXY comes from a request's Proxy header: never read.
        EnvironmentCase{"UpperCaseHttpIsIgnored",
                        {{"HTTP_PROXY", "http://evil:1"}, {"HTTPS_PROXY", "http://q:2"}},
                        {.forHttps = "http://q:2"}},
        EnvironmentCase{"LowerCaseWins",
                        {{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:2"}},
                        {.forHttps = "http://low:1"}},
        EnvironmentCase{"AllProxyForWhatHasNone",
                        {{"ALL_PROXY", "socks5h://s:1080"}, {"https_proxy", "http://q:2"}},
                        {.forHttp = "socks5h://s:1080", .forHttps = "http://q:2"}},
        EnvironmentCase{"NoProxy",
                        {{"all_proxy", "http://p:1"}, {"NO_PROXY", "127.0.0.1,.example.com"}},
                        {.forHttp = "http://p:1",
                         .forHttps = "http://p:1",
                         .noProxy = "127.0.0.1,.example.com"}},
        EnvironmentCase{"EmptyIsNone", {{"http_proxy", ""}}, {}}),
    [](const testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

TEST(ProxyTest, OneProxyGoesForBothSchemesAndKeepsTheExceptions) {
  const ProxySettings proxy = OneProxy("socks5://127.0.0.1:1080", "localhost");
  EXPECT_EQ(proxy.forHttp, "socks5://127.0.0.1:1080");
  EXPECT_EQ(proxy.forHttps, "socks5://127.0.0.1:1080");
  EXPECT_EQ(proxy.noProxy, "localhost");
}

TEST(ProxyTest, ProxyAddressesCurlReaches) {
  for (const char* good : {"127.0.0.1:3128", "http://proxy.example.com:3128", "https://proxy:443",
                           "socks5://127.0.0.1:1080", "SOCKS5H://h:1", "socks4a://h:1",
                           "http://user:p%40ss@proxy:3128/", "[::1]:3128"}) {
    EXPECT_TRUE(IsProxyAddress(good)) << good;
  }
  for (const char* bad : {"", "ftp://proxy:21", "file:///etc/passwd", "http://", "http://:3128",
                          "http://pro xy:1", "http://user:pass@"}) {
    EXPECT_FALSE(IsProxyAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace corvanel::web
