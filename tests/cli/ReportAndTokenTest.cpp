#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "demo/StandInIndexNow.h"
#include "submit/IndexNow.h"

// The token's sources and secrecy, and the JSON Lines report.
namespace corvanel::cli {
namespace {

using cli_testing::Accepted;
using cli_testing::CliTest;
using cli_testing::kTime;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;
using loopback::ReadFileBytes;
using loopback::Response;

// Every URL's line of a report, parsed; a line that is not one JSON object
// fails the test. The summary's line, the last, is left out.
std::vector<nlohmann::json> ReportRecords(const std::string& bytes) {
  EXPECT_TRUE(bytes.empty() || bytes.ends_with("\n")) << "the last line is whole";
  std::vector<nlohmann::json> records;
  for (const std::string& line : Lines(bytes)) {
    // With exceptions off, a broken line parses to a discarded value instead of throwing. It fails
    // the check below but stays in the list, so later records keep their positions.
    records.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_TRUE(records.back().is_object()) << line;
    // The summary is recognised by its member, not by its place in the file.
    if (records.back().contains("summary")) records.pop_back();
  }
  return records;
}

// Gives one value per record, so the result has the same length and order as the records and
// columns can be compared side by side.
std::vector<std::string> Field(const std::vector<nlohmann::json>& records, const char* name) {
  std::vector<std::string> values;
  for (const nlohmann::json& record : records) {
    // A member a line does without reads as empty.
    if (!record.contains(name)) {
      values.emplace_back();
      continue;
    }
    // Strings come without their quotes, other values as JSON text: the number 200 gives "200" and
    // a JSON null gives "null", which stays distinct from the empty string of a missing member.
    values.push_back(record[name].is_string() ? record[name].get<std::string>()
                                              : record[name].dump());
  }
  return values;
}

// One way of handing over the token. The arguments, variables and file can be combined, so a case
// can also show which source wins.
struct TokenCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> variables;
  const char* tokenFile;  // written to FILES/token when not null
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenSourceTest : public CliTest, public testing::WithParamInterface<TokenCase> {};

TEST_P(TokenSourceTest, ReachesTheInterfaceAndIsNeverPrinted) {
  const TokenCase& c = GetParam();
  StandIn();
  // Replaces the whole map, so the run sees just the variables of this case.
  m_variables = c.variables;
  std::vector<std::string> more = c.args;
  if (c.tokenFile != nullptr) {
    more.push_back("--token-file");
    more.push_back(m_files.Write("token", c.tokenFile).string());
  }
  m_stdin.str("http://s.cn/a\n");
  more.insert(more.end(), {"--urls", "-"});
  const Outcome outcome = RunCli(Push(more));

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  // Tells which source won: in the cases with two sources the losing one holds a wrong token, with
  // which nothing would be accepted.
  EXPECT_EQ(m_standIn->AcceptedUrls().size(), 1u);
  EXPECT_EQ(outcome.out.find(kToken), std::string::npos);
  EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
}

// The file cases spell the token out instead of using kToken, so they have to change together with
// it. Case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, TokenSourceTest,
    testing::Values(
        TokenCase{"Option", {"--token", kToken}, {}, nullptr},
        TokenCase{"FileWithLineBreak", {}, {}, "s3cr3t-TOKEN\r\n"},
        TokenCase{"Environment", {}, {{"CORVANEL_TOKEN", kToken}}, nullptr},
        TokenCase{
            "OptionBeatsEnvironment", {"--token", kToken}, {{"CORVANEL_TOKEN", "wrong"}}, nullptr},
        TokenCase{"FileBeatsEnvironment", {}, {{"CORVANEL_TOKEN", "wrong"}}, "s3cr3t-TOKEN"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

TEST_F(CliTest, ReportHasOneRecordPerUrl) {
  // With a quota of 2, "a" is accepted and leaves 1, the foreign "x" is rejected and still leaves
  // 1, "b" is accepted and leaves 0, "c" is refused with 400 "over quota", and "d" is not sent any
  // more.
  StandIn(/*quota=*/2);
  const std::string report = (m_files.Path() / "report.jsonl").string();
  // Must be written before the run and with the fixture's clock: it is what makes the first URL
  // "already-done", with no attempt and status 0.
  app::PushLog(m_programDir.Path(), m_clock).Append(">http://s.cn/done<");
  m_stdin.str(
      "http://s.cn/done\nhttp://s.cn/a\nhttp://other.cn/x\nhttp://s.cn/b\nhttp://s.cn/c\n"
      "http://s.cn/d\n");
  const Outcome outcome = RunCli(Push({"--token", kToken, "--urls", "-", "--report", report}));

  EXPECT_EQ(outcome.code, kExitFailed);
  const std::vector<nlohmann::json> records = ReportRecords(ReadFileBytes(report));
  EXPECT_EQ(Field(records, "url"),
            (std::vector<std::string>{"http://s.cn/done", "http://s.cn/a", "http://other.cn/x",
                                      "http://s.cn/b", "http://s.cn/c", "http://s.cn/d"}));
  EXPECT_EQ(Field(records, "outcome"),
            (std::vector<std::string>{"already-done", "accepted", "rejected", "accepted",
                                      "rejected", "not-sent"}));
  // A "null" means no remaining quota is known, as for the URL skipped, the one refused and the
  // one not sent; "0" is a real answer saying that the quota is used up.
  EXPECT_EQ(Field(records, "remain"),
            (std::vector<std::string>{"null", "1", "1", "0", "null", "null"}));
  EXPECT_EQ(Field(records, "message"),
            (std::vector<std::string>{"", "", "", "", "over quota", ""}));
  // The foreign URL is "rejected" with status 200: the request succeeded and its answer turned the
  // URL down. Outcome and status therefore have to be read separately.
  EXPECT_EQ(Field(records, "status"),
            (std::vector<std::string>{"0", "200", "200", "200", "400", "0"}));
  EXPECT_EQ(Field(records, "attempts"), (std::vector<std::string>{"0", "1", "1", "1", "1", "0"}));
}

TEST_F(CliTest, ReportNamesTheTargetAndWhyABatchRejectedAUrl) {
  StandIn();
  // The same key literal is given to the endpoint, to the command line and to the searches at the
  // end; a change to one needs all of them. The object has to outlive RunCli, which sends to its
  // address.
  auto indexNow = std::move(demo::StandInIndexNow::Start({.key = "k3y-0123456789"}).Value());
  const std::string report = (m_files.Path() / "report.jsonl").string();
  m_stdin.str("http://s.cn/a\nhttp://other.cn/x\n");
  const Outcome outcome = RunCli(
      Push({"--token", kToken, "--urls", "-", "--batch", "10", "--indexnow-key", "k3y-0123456789",
            "--indexnow-endpoint", indexNow->Endpoint(), "--report", report}));

  EXPECT_EQ(outcome.code, kExitFailed);
  const std::vector<nlohmann::json> records = ReportRecords(ReadFileBytes(report));
  // Two URLs give four records, one per target and URL, with the interface's pair first. The first
  // URL is accepted by one target and rejected by the other, so an outcome means little without
  // its target.
  EXPECT_EQ(Field(records, "outcome"),
            (std::vector<std::string>{"accepted", "rejected", "rejected", "rejected"}));
  EXPECT_EQ(Field(records, "reason"),
            (std::vector<std::string>{"", "not_same_site", "not-this-host", "not-this-host"}));
  EXPECT_EQ(Field(records, "target"),
            (std::vector<std::string>{"interface", "interface", "indexnow", "indexnow"}));
  // The key is the site's secret: it is in no line of the report or the output.
  EXPECT_EQ(ReadFileBytes(report).find("k3y-0123456789"), std::string::npos);
  EXPECT_EQ(outcome.out.find("k3y-0123456789"), std::string::npos);
  EXPECT_EQ(outcome.err.find("k3y-0123456789"), std::string::npos);
}

// A whole-site crawl tells the report what became of each address it met,
// before the lines of the addresses sent.
TEST_F(CliTest, ReportRecordsTheWholeSiteCrawlsVerdicts) {
  StandIn();
  loopback::LoopbackServer site;
  // Both links are relative to the root. "/moved" redirects to "/here", which no page links to,
  // and "/gone" has no route, which the crawl sees as a 404.
  site.Route("/", [](const loopback::RecordedRequest&) {
    return Response::Ok("<a href=\"moved\">m</a><a href=\"gone\">g</a>");
  });
  site.Route("/moved",
             [](const loopback::RecordedRequest&) { return Response::Redirect(301, "/here"); });
  site.Route("/here", [](const loopback::RecordedRequest&) { return Response::Ok("here"); });
  const std::string report = (m_files.Path() / "report.jsonl").string();
  const Outcome outcome = RunCli({"push", "--site", site.Url("/"), "--endpoint",
                                  m_standIn->Endpoint(), "--token", kToken, "--report", report});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  const std::vector<nlohmann::json> records = ReportRecords(ReadFileBytes(report));
  // Four crawl verdicts plus two sent addresses, the root and "/here", the two that were listed.
  // This has to be an ASSERT, because the ranges below reach to begin() + 4 and would run past the
  // end of a shorter list.
  ASSERT_EQ(records.size(), 6u);
  const std::vector<std::string> urls = Field(records, "url");
  // Just the crawl's part is compared, so the order in which the two addresses were sent is left
  // open.
  EXPECT_EQ(std::vector<std::string>(urls.begin(), urls.begin() + 4),
            (std::vector<std::string>{site.Url("/"), site.Url("/moved"), site.Url("/gone"),
                                      site.Url("/here")}));
  EXPECT_EQ(Field(records, "crawl"),
            (std::vector<std::string>{"listed", "redirect", "not-200", "listed", "", ""}));
  // A listed page is its own final address, a redirect names where it led, and the missing page
  // has none. The sent records do not carry the member.
  EXPECT_EQ(Field(records, "final"), (std::vector<std::string>{site.Url("/"), site.Url("/here"), "",
                                                               site.Url("/here"), "", ""}));
  const std::vector<std::string> statuses = Field(records, "status");
  EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 4),
            (std::vector<std::string>{"200", "301", "404", "200"}));
  // Crawl records have no outcome and sent records have no crawl verdict, so a reader can tell the
  // two kinds apart by which member is present.
  EXPECT_EQ(Field(records, "outcome"),
            (std::vector<std::string>{"", "", "", "", "accepted", "accepted"}));
}

TEST_F(CliTest, IndexNowKeyPrintsANewKeyAndItsFile) {
  const Outcome first = RunCli({"indexnow-key"});
  const Outcome second = RunCli({"indexnow-key"});
  EXPECT_EQ(first.code, kExitOk);
  const std::vector<std::string> lines = Lines(first.out);
  // Stops the test here when the count is wrong, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u);
  const std::string& key = lines[0];
  EXPECT_TRUE(submit::IsValidIndexNowKey(key)) << key;
  EXPECT_EQ(lines[1], "file name: " + key + ".txt");
  EXPECT_EQ(lines[2], "file content: " + key);
  // Two runs must differ, so the key cannot be a fixed value.
  EXPECT_NE(Lines(second.out)[0], key);
}

TEST_F(CliTest, ReportOfAStoppedRunIsWholeLines) {
  const std::string report = (m_files.Path() / "report.jsonl").string();
  std::stop_source stop;
  // Has to be in place before RunCli, as this token is how the callback's stop request reaches the
  // run.
  m_environment.stop = stop.get_token();
  std::size_t linesBeforeTheThird = 0;
  // The callback gets the number of the request, counted from 1, and captures the locals above by
  // reference, so they must outlive the run. The third answer stalls, so the stop arrives while
  // that request is still waiting.
  demo::StandInInterface& interface =
      Scripted({Accepted(), Accepted(), Response::Stall()}, [&](int number) {
        if (number != 3) return;
        // Written as the run goes: the first two are in the file already.
        linesBeforeTheThird = Lines(ReadFileBytes(report)).size();
        stop.request_stop();
      });
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\nhttp://s.cn/c\nhttp://s.cn/d\n");

  const Outcome outcome =
      RunCli({"push", "--site", "http://s.cn/", "--endpoint", interface.Endpoint(), "--token",
              kToken, "--urls", "-", "--report", report});

  EXPECT_EQ(outcome.code, kExitStopped);
  EXPECT_EQ(linesBeforeTheThird, 2u);
  // The fourth URL must not reach the interface after the stop.
  EXPECT_EQ(interface.RequestCount(), 3u);
  const std::vector<nlohmann::json> records = ReportRecords(ReadFileBytes(report));
  // The interrupted URL is "failed" with status 0, as no answer came. The fourth has no record at
  // all, unlike the URL left over when the quota runs out, which is reported as "not-sent".
  EXPECT_EQ(Field(records, "outcome"),
            (std::vector<std::string>{"accepted", "accepted", "failed"}));
  EXPECT_EQ(Field(records, "status"), (std::vector<std::string>{"200", "200", "0"}));
}

// A token file's name and mode with the warning they should cause. The folder's mode comes last
// with a private default, so that rows about the file alone can leave it out.
struct TokenFileCase {
  const char* name;
  const char* file;
  std::filesystem::perms mode;
  const char* warned;  // what the warning says others may do; nullptr: no warning
  std::filesystem::perms folderMode = std::filesystem::perms::owner_all;
};
void PrintTo(const TokenFileCase& c, std::ostream* os) { *os << c.name; }

class TokenFileModeTest : public CliTest, public testing::WithParamInterface<TokenFileCase> {};

TEST_P(TokenFileModeTest, WarnsWhenOthersCanReadIt) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows guards files with access lists, not modes; no warning there";
#endif
  const TokenFileCase& c = GetParam();
  StandIn();
  // The file gets a folder of its own, whose mode can be changed without touching the fixture's
  // folder.
  std::filesystem::create_directory(m_files.Path() / "folder");
  const std::filesystem::path file =
      m_files.Write(std::filesystem::path("folder") / c.file, std::string(kToken) + "\n");
  // Modes are set after the write, since several cases take the owner's write permission away from
  // the file.
  std::filesystem::permissions(file, c.mode);
  std::filesystem::permissions(file.parent_path(), c.folderMode);
  m_stdin.str("http://s.cn/a\n");
  const Outcome outcome = RunCli(Push({"--token-file", file.string(), "--urls", "-"}));
  // The folder is private again before anything is checked, so a case's mode does not outlast its
  // run.
  std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);

  EXPECT_EQ(outcome.code, kExitOk) << "a warning only";
  // The suggested command must work when pasted into a shell, so a path with a space is expected
  // in single quotes and other paths bare.
  const std::string chmodWord =
      file.string().find(' ') == std::string::npos ? file.string() : "'" + file.string() + "'";
  const std::vector<std::string> err = Lines(outcome.err);
  if (c.warned != nullptr) {
    const std::string warning = "corvanel-cli push: warning: the token file " + file.string() +
                                " can be " + c.warned +
                                " by other users; make it private with: chmod 600 " + chmodWord;
    EXPECT_NE(std::find(err.begin(), err.end(), warning), err.end()) << outcome.err;
  } else {
    // The folder's warning says "other users can write" and lacks this phrase, so the folder cases
    // pass here while still warning about the folder.
    EXPECT_EQ(outcome.err.find("by other users"), std::string::npos) << outcome.err;
  }
  const std::string folderWarning =
      "corvanel-cli push: warning: other users can write the folder " +
      file.parent_path().string() + " of the token file " + file.string() +
      ", and so put a file of theirs in its place; keep it in a folder of your own, or make "
      "this one yours alone with: chmod go-w " +
      file.parent_path().string();
  // Mode 0777 counts as shared, while 01777 does not: in a sticky folder, as /tmp usually is,
  // other users cannot rename or delete a file they do not own. The default 0700 has no write bit
  // for others.
  const bool folderShared =
      (c.folderMode & (std::filesystem::perms::group_write |
                       std::filesystem::perms::others_write)) != std::filesystem::perms::none &&
      (c.folderMode & std::filesystem::perms::sticky_bit) == std::filesystem::perms::none;
  // Comparing the two truth values checks both directions: the warning must appear for a shared
  // folder and be absent for the rest.
  EXPECT_EQ(std::find(err.begin(), err.end(), folderWarning) != err.end(), folderShared)
      << outcome.err;
  EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
  EXPECT_EQ(outcome.out.find(kToken), std::string::npos);
}

using std::filesystem::perms;
// Each mode keeps owner_read, because the run itself must read the token. The folder cases use a
// file of mode 0400, which gives no warning of its own, so the folder's warning is tested alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, TokenFileModeTest,
    testing::Values(
        TokenFileCase{"OwnerOnly", "token", perms::owner_read | perms::owner_write, nullptr},
        TokenFileCase{"OwnerReadOnly", "token", perms::owner_read, nullptr},
        TokenFileCase{"GroupCanRead", "token", perms::owner_read | perms::group_read, "read"},
        TokenFileCase{"OthersCanRead", "token", perms::owner_read | perms::others_read, "read"},
        TokenFileCase{"NameWithASpace", "my token", perms::owner_read | perms::group_read, "read"},
        TokenFileCase{"OthersCanChange", "token",
                      perms::owner_read | perms::owner_write | perms::others_write, "changed"},
        TokenFileCase{"GroupCanReadAndChange", "token",
                      perms::owner_read | perms::group_read | perms::group_write,
                      "read and changed"},
        TokenFileCase{"FolderOthersCanWrite", "token", perms::owner_read, nullptr,
                      perms::owner_all | perms::others_all},
        TokenFileCase{"StickyFolderAsTmp", "token", perms::owner_read, nullptr,
                      perms::all | perms::sticky_bit}),
    [](const testing::TestParamInfo<TokenFileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::cli
