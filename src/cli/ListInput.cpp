#include "app/RunList.h"
#include "cli/Commands.h"
#include "text/Codepage.h"

// What is left out of a run's list: shared by "crawl" and "push".
namespace corvanel::cli {

std::optional<text::TextList> ExcludePatterns(const std::vector<std::string>& patterns,
                                              std::string_view command, Console& console) {
  const std::string prefix = "corvanel-cli " + std::string(command) + ": --exclude: ";
  text::TextList local;
  for (const std::string& pattern : patterns) {
    // An empty pattern matches every address: surely not what was meant.
    if (pattern.empty()) {
      console.Err(prefix + "an empty pattern would exclude every address");
      return std::nullopt;
    }
    local.push_back(text::Utf8ToAnsi(pattern));
  }
  if (const std::optional<app::RefusedPattern> refused = app::FirstInvalidPattern(local)) {
    const std::string_view why = refused->why == regex::RegexFailure::kPatternTooLarge
                                     ? "too large for the regular expression engine: "
                                     : "not a valid regular expression: ";
    console.Err(prefix + std::string(why) + Printable(refused->pattern));
    return std::nullopt;
  }
  return local;
}

void ApplyCrawlTuning(const CrawlTuning& tuning, app::RunPlan& plan) {
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
  plan.crawlConcurrency = tuning.connections;
  plan.crawlMaxRate = tuning.maxRate;
  plan.maxPageBytes = static_cast<std::uint64_t>(tuning.maxPageMegabytes) * kMegabyte;
  plan.pageTimeLimitSeconds = tuning.pageTimeLimitSeconds;
  plan.maxSitemapTotalBytes = static_cast<std::uint64_t>(tuning.sitemapLimitMegabytes) * kMegabyte;
}

}  // namespace corvanel::cli
