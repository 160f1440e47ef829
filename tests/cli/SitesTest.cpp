#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/PushLog.h"
#include "cli/CliFixture.h"
#include "cli/Keychain.h"
#include "demo/DemoSite.h"
#include "text/Paths.h"

// sites.toml: `config check` names every mistake of a broken file by line and
// column; `run` pushes the sites of a good one, each with its own secret, log
// and report; `secret set` keeps a secret in the system's keychain.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

struct BrokenFile {
  const char* name;
  const char* toml;  // FILES stands for the test's folder
  // Each line config check must print, after "FILE:"; in this order.
  std::vector<std::string> lines;
};
void PrintTo(const BrokenFile& c, std::ostream* os) { *os << c.name; }

class BrokenConfigTest : public CliTest, public testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenConfigTest, ConfigCheckNamesEveryMistakeByLineAndColumn) {
  const BrokenFile& c = GetParam();
  m_files.Write("token", "t0k3n\n");
  m_files.Write("logs/.keep", "");
  // The folder as the file writes it: with forward slashes, which Windows takes too.
  const std::string folder = Replaced(text::PathToUtf8(m_files.Path()), "\\", "/");
  const std::filesystem::path file = m_files.Write("sites.toml", Replaced(c.toml, "FILES", folder));
  const Outcome outcome = RunCli({"config", "check", "--config", text::PathToUtf8(file)});
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.out, "");
  std::vector<std::string> expected;
  for (const std::string& line : c.lines) {
    expected.push_back(text::PathToUtf8(file) + ":" + Replaced(line, "FILES", folder));
  }
  EXPECT_EQ(Lines(outcome.err), expected);

  // run finds the same, before anything is sent.
  const Outcome run = RunCli({"run", "--config", text::PathToUtf8(file)});
  EXPECT_EQ(run.code, kExitUsage);
  std::vector<std::string> runLines = Lines(run.err);
  ASSERT_FALSE(runLines.empty());
  EXPECT_EQ(runLines.back(),
            "corvanel-cli run: nothing was sent (corvanel-cli config check names the same)");
  runLines.pop_back();
  EXPECT_EQ(runLines, expected);
}

// The good parts a broken file is made of: a site's first lines, and its
// target, which ends the site's own keys.
#define SITE_OK                      \
  "[sites.shop]\n"                   \
  "site = \"http://127.0.0.1:1/\"\n" \
  "log_dir = \"FILES/logs\"\n"
#define TARGET_OK                    \
  "[sites.shop.targets.interface]\n" \
  "token_file = \"FILES/token\"\n"

INSTANTIATE_TEST_SUITE_P(
    Config, BrokenConfigTest,
    testing::Values(
        BrokenFile{"NotToml",
                   "[sites.shop\nsite = 1\n",
                   {"1:12: Error while parsing table header: expected ']', saw '\\n'"}},
        BrokenFile{"UnknownKeyWithDidYouMean",
                   SITE_OK "skip_dyas = 3\n" TARGET_OK,
                   {"4:1: unknown key 'skip_dyas' (did you mean skip_days?)"}},
        BrokenFile{"UnknownTopLevelKey",
                   "[default]\nskip_days = 1\n" SITE_OK TARGET_OK,
                   {"1:2: unknown key 'default' (did you mean defaults?): the file holds "
                    "[defaults] and [sites.NAME]"}},
        BrokenFile{"UnknownTarget",
                   SITE_OK TARGET_OK "[sites.shop.targets.indexnw]\nkey_env = \"K\"\n",
                   {"6:21: unknown target 'indexnw' (did you mean indexnow?)"}},
        BrokenFile{"WrongTypes",
                   SITE_OK "keep_going = \"yes\"\nexclude = [\"/a\", true]\n" TARGET_OK,
                   {"4:1: 'keep_going' is true or false, not a text",
                    "5:18: 'exclude': each item is a text or a number, not true or false"}},
        BrokenFile{"OneValueGivenAList",
                   SITE_OK "depth = [1, 2]\n" TARGET_OK,
                   {"4:1: 'depth' takes one value, not a list"}},
        BrokenFile{"ValueOutOfRange",
                   SITE_OK "batch = 5000\n" TARGET_OK,
                   {"4:1: 'batch': --batch: Value 5000 not in range 1 to 2000"}},
        BrokenFile{"MistakeInDefaultsNamedOnce",
                   "[defaults]\nbatch = 0\n" SITE_OK TARGET_OK
                   "[sites.blog]\nsite = \"http://127.0.0.1:1/\"\nlog_dir = \"FILES/logs\"\n"
                   "[sites.blog.targets.interface]\ntoken_file = \"FILES/token\"\n",
                   {"2:1: 'batch': --batch: Value 0 not in range 1 to 2000"}},
        BrokenFile{"SecretWrittenAsAnOption",
                   SITE_OK "token = \"s3cr3t\"\n" TARGET_OK,
                   {"4:1: 'token' is a secret: name it in a target, e.g. "
                    "[sites.shop.targets.interface] token_file = \"...\""}},
        BrokenFile{"ProxyPasswordWrittenInTheFile",
                   SITE_OK "proxy = \"http://ann:s3cr3t@127.0.0.1:3128\"\n" TARGET_OK,
                   {"4:1: 'proxy' holds a password: give the proxy's USER:PASSWORD in a file of "
                    "its own, named by proxy_user_file"}},
        BrokenFile{"MissingSecrets",
                   "[sites.shop]\nsite = \"http://127.0.0.1:1/\"\nlog_dir = \"FILES/logs\"\n"
                   "[sites.shop.targets.interface]\ntoken_env = \"CORVANEL_TEST_UNSET\"\n"
                   "[sites.shop.targets.indexnow]\nkey_file = \"FILES/no-such-key\"\n",
                   {"5:1: token_env: the environment variable CORVANEL_TEST_UNSET is not set",
                    "7:1: key_file: cannot read FILES/no-such-key"}},
        BrokenFile{"TargetWithoutSecret",
                   "[sites.shop]\nsite = \"http://127.0.0.1:1/\"\nlog_dir = \"FILES/logs\"\n"
                   "[sites.shop.targets.interface]\nbatch = 10\n",
                   {"4:21: sites.shop.targets.interface has no secret: token_file, token_env or "
                    "token_keychain = true"}},
        BrokenFile{"NoTargetNoAddress",
                   "[sites.shop]\nlog_dir = \"FILES/logs\"\n",
                   {"1:8: sites.shop has no address: site = \"https://www.example.com/\"",
                    "1:8: sites.shop names no target: add [sites.shop.targets.interface] with "
                    "token_file, token_env or token_keychain"}},
        BrokenFile{"SourceMisspeltAndSitemapMissing",
                   SITE_OK "source = \"sitemp\"\n" TARGET_OK,
                   {"4:1: 'source' is \"wholesite\", \"depth\", \"sitemap\" or \"list\" (did "
                    "you mean sitemap?)"}},
        BrokenFile{"DepthWithTheWholeSite",
                   SITE_OK "source = \"wholesite\"\ndepth = 3\n" TARGET_OK,
                   {"5:1: 'depth' is read only with source = \"depth\" (this site's source is "
                    "\"wholesite\")"}},
        BrokenFile{"SourceWithoutItsFile",
                   SITE_OK "source = \"list\"\n" TARGET_OK,
                   {"4:1: sites.shop: source = \"list\" needs 'urls'"}},
        BrokenFile{"LogFolderMissing",
                   "[sites.shop]\nsite = \"http://127.0.0.1:1/\"\nlog_dir = \"FILES/nowhere\"\n"
                   "[sites.shop.targets.interface]\ntoken_file = \"FILES/token\"\n",
                   {"3:1: sites.shop: the log folder FILES/nowhere is not a folder"}}),
    [](const testing::TestParamInfo<BrokenFile>& info) { return std::string(info.param.name); });

TEST_F(CliTest, ConfigCheckNamesAFileThatCannotBeRead) {
  const std::string file = text::PathToUtf8(m_files.Path() / "none.toml");
  const Outcome outcome = RunCli({"config", "check", "--config", file});
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.err, file + ": cannot read the file\n");
}

TEST_F(CliTest, RunNamesASiteTheFileLacksWithDidYouMean) {
  m_files.Write("token", "t\n");
  const std::filesystem::path file = m_files.Write(
      "sites.toml",
      Replaced(SITE_OK TARGET_OK, "FILES", Replaced(text::PathToUtf8(m_files.Path()), "\\", "/")));
  m_files.Write("logs/.keep", "");
  const Outcome outcome = RunCli({"run", "--config", text::PathToUtf8(file), "--site", "shpo"});
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(Lines(outcome.err).front(),
            text::PathToUtf8(file) + ": --site: no site 'shpo' in the file (did you mean shop?)");
}

#ifndef _WIN32
TEST_F(CliTest, AFileOthersCanChangeIsRefusedWhenItNamesSecrets) {
  m_files.Write("token", "t\n");
  m_files.Write("logs/.keep", "");
  const std::filesystem::path file = m_files.Write(
      "sites.toml", Replaced(SITE_OK TARGET_OK, "FILES", text::PathToUtf8(m_files.Path())));
  std::filesystem::permissions(file, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  const Outcome outcome = RunCli({"config", "check", "--config", text::PathToUtf8(file)});
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.err, text::PathToUtf8(file) +
                             ": others can change this file, and it names secrets: make it yours "
                             "alone with: chmod go-w " +
                             text::PathToUtf8(file) + "\n");
  std::filesystem::permissions(file, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(RunCli({"config", "check", "--config", text::PathToUtf8(file)}).code, kExitOk);
}
#endif

// Three sites from one file: two crawled from the sample site (one to a
// depth, one with an exclusion), one from a sitemap file; their tokens from a
// file, the environment and the keychain; each pushed to a stand-in of its
// own that accepts only that site's token.
TEST_F(CliTest, ThreeSitesRunWithTheirOwnSecretsLogsAndReports) {
  const auto probe = KeychainStore("corvanel-test-probe", "interface", "x");
  if (!probe) GTEST_SKIP() << "no keychain reachable here: " << probe.Error();

  auto site = demo::DemoSite::Start();
  ASSERT_TRUE(site);
  const std::string address = site.Value()->Address();
  std::vector<std::unique_ptr<demo::StandInInterface>> standIns;
  for (const char* token : {"token-of-shop", "token-of-blog", "token-of-news"}) {
    standIns.push_back(
        std::move(demo::StandInInterface::Start({.token = token, .dailyQuota = 1000}).Value()));
  }
  const text::TextList pages = site.Value()->PageAddresses();
  std::string sitemap;
  for (std::size_t i = 0; i < 5; ++i) sitemap += text::AnsiToUtf8(pages[i]) + "\n";
  const std::string folder = Replaced(text::PathToUtf8(m_files.Path()), "\\", "/");
  m_files.Write("shop.token", "token-of-shop\n");
  m_files.Write("news-sitemap.txt", sitemap);
  m_files.Write("logs/shop/.keep", "");
  m_files.Write("logs/blog/.keep", "");
  m_files.Write("logs/news/.keep", "");
  m_variables["BLOG_TOKEN"] = "token-of-blog";
  m_variables["CORVANEL_TOKEN"] = "never-used";
  ASSERT_TRUE(KeychainStore("news", "interface", "token-of-news"));

  const std::string toml =
      "[defaults]\n"
      "no_retry = true\n"
      "\n"
      "[sites.shop]\n"
      "site = \"" +
      address +
      "\"\n"
      "depth = 2\n"
      "log_dir = \"" +
      folder +
      "/logs/shop\"\n"
      "[sites.shop.targets.interface]\n"
      "token_file = \"" +
      folder +
      "/shop.token\"\n"
      "endpoint = \"" +
      standIns[0]->Endpoint() +
      "\"\n"
      "\n"
      "[sites.blog]\n"
      "site = \"" +
      address +
      "\"\n"
      "source = \"wholesite\"\n"
      "exclude = [\"/news/.\"]\n"
      "log_dir = \"" +
      folder +
      "/logs/blog\"\n"
      "[sites.blog.targets.interface]\n"
      "token_env = \"BLOG_TOKEN\"\n"
      "endpoint = \"" +
      standIns[1]->Endpoint() +
      "\"\n"
      "batch = 100\n"
      "\n"
      "[sites.news]\n"
      "site = \"" +
      address +
      "\"\n"
      "source = \"sitemap\"\n"
      "sitemap = \"" +
      folder +
      "/news-sitemap.txt\"\n"
      "log_dir = \"" +
      folder +
      "/logs/news\"\n"
      "[sites.news.targets.interface]\n"
      "token_keychain = true\n"
      "endpoint = \"" +
      standIns[2]->Endpoint() + "\"\n";
  const std::filesystem::path file = m_files.Write("sites.toml", toml);

  ASSERT_EQ(RunCli({"config", "check", "--config", text::PathToUtf8(file)}).out,
            text::PathToUtf8(file) + ": 3 sites, no mistake found\n");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const Outcome outcome = RunCli({"run", "--config", text::PathToUtf8(file), "--jobs", jobs});
    ASSERT_EQ(outcome.code, kExitOk) << outcome.err;

    // Each stand-in got its own site's addresses, with its own token.
    EXPECT_FALSE(standIns[0]->AcceptedUrls().empty());
    for (const std::string& url : standIns[0]->AcceptedUrls()) {
      EXPECT_TRUE(url.starts_with(address)) << url;
    }
    for (const std::string& url : standIns[1]->AcceptedUrls()) {
      EXPECT_TRUE(url.find("/news/") == std::string::npos || url.ends_with("/news/")) << url;
    }
    EXPECT_FALSE(standIns[1]->AcceptedUrls().empty());
    EXPECT_EQ(standIns[2]->AcceptedUrls().size(), 5u);

    // A log and a report per site, in its own folder; the table names all three.
    for (const char* name : {"shop", "blog", "news"}) {
      const std::filesystem::path logs = m_files.Path() / "logs" / name;
      EXPECT_FALSE(loopback::ReadFileBytes(app::PushLog(logs, m_clock).FileName()).empty()) << name;
      EXPECT_FALSE(loopback::ReadFileBytes(logs / (std::string(name) + "-report.jsonl")).empty())
          << name;
    }
    const std::vector<std::string> err = Lines(outcome.err);
    ASSERT_GE(err.size(), 4u);
    EXPECT_TRUE(err[err.size() - 4].starts_with("site  result")) << outcome.err;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NE(err[err.size() - 3 + i].find("ok (0)"), std::string::npos)
          << err[err.size() - 3 + i];
    }
    for (const char* name : {"== shop (", "== blog (", "== news ("}) {
      EXPECT_NE(outcome.err.find(name), std::string::npos) << name;
    }
  }
  // The second run found everything done today: nothing more was sent.
  EXPECT_EQ(standIns[2]->RequestCount(), 5u);
}

}  // namespace
}  // namespace corvanel::cli

namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::Outcome;

TEST_F(CliTest, SecretSetStoresWhatStandardInputHolds) {
  const auto probe = KeychainStore("corvanel-test-probe", "interface", "x");
  if (!probe) GTEST_SKIP() << "no keychain reachable here: " << probe.Error();
  m_stdin.str("s3cr3t-of-shop\nthe next line is not read\n");
  const Outcome outcome = RunCli({"secret", "set", "shop", "indexnow"});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(outcome.out.find("s3cr3t"), std::string::npos);
  const auto stored = KeychainRead("shop", "indexnow");
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ(**stored, "s3cr3t-of-shop");

  m_stdin.clear();
  m_stdin.str("");
  EXPECT_EQ(RunCli({"secret", "set", "shop", "indexnow"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"secret", "set", "shop", "bong"}).code, kExitUsage);
}

}  // namespace
}  // namespace corvanel::cli
