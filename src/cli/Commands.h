#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/RunContract.h"
#include "cli/Cli.h"
#include "cli/Console.h"
#include "text/Text.h"

// The subcommands behind Run, after their arguments were parsed. Arguments
// here are still UTF-8 as typed.
namespace corvanel::cli {

// Bounds a user may need to raise, in the units they are typed in.
struct LimitArgs {
  int maxPageMegabytes = 32;
  int pageTimeLimitSeconds = 60;
  int sitemapLimitMegabytes = 200;
};

struct CrawlArgs {
  std::optional<text::Utf8Text> site;
  std::optional<text::Utf8Text> sitemap;
  int depth = 5;
  std::vector<text::Utf8Text> excludes;
  int connections = 4;
  double maxRate = 0;
  LimitArgs limits;
};

struct PushArgs {
  text::Utf8Text site;
  std::optional<text::Utf8Text> token;
  std::optional<text::Utf8Text> tokenFile;
  int depth = 5;
  std::optional<text::Utf8Text> endpoint;
  std::optional<text::Utf8Text> logDir;
  std::optional<text::Utf8Text> urls;
  std::optional<text::Utf8Text> sitemap;
  std::vector<text::Utf8Text> excludes;
  int connections = 4;
  double maxRate = 0;
  LimitArgs limits;
  int skipDays = 0;
  bool keepGoing = false;
  bool noRetry = false;
  std::optional<text::Utf8Text> report;
};

struct DemoArgs {
  int depth = 5;
  int quota = 100;
};

int RunCrawl(const CrawlArgs& args, Console& console, const CliEnvironment& environment);
int RunPush(const PushArgs& args, Console& console, const CliEnvironment& environment);
int RunDemo(const DemoArgs& args, Console& console, const CliEnvironment& environment);

// One push run without the window, shared by "push" and "demo".
struct HeadlessRun {
  text::Text site;  // local text, as the window's boxes give it
  text::Text token;
  text::Text depth;
  app::RunPlan plan;  // its exclusion patterns checked already
  text::Utf8Text endpoint;
  std::filesystem::path logDir;
  int skipDays = 0;  // earlier days whose push logs are skipped too
  std::optional<std::filesystem::path> reportFile;
};

// Checks the input as the window does, runs, writes the summary; the exit code.
int PushHeadless(const HeadlessRun& run, Console& console, const CliEnvironment& environment);

// The plan's bounds from the command line's.
void ApplyLimits(const LimitArgs& limits, app::RunPlan& plan);

// The --exclude patterns as local text, each checked; nullopt (after one
// error line on standard error naming the pattern) when one is empty or not a
// valid regular expression.
std::optional<text::TextList> ExcludePatterns(const std::vector<text::Utf8Text>& patterns,
                                              std::string_view command, Console& console);

}  // namespace corvanel::cli
