#include <variant>

#include "app/RunList.h"
#include "cli/Commands.h"
#include "crawler/HtmlPage.h"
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

bool ApplyWholeSite(const WholeSiteArgs& args, app::RunPlan& plan, std::string_view command,
                    Console& console) {
  const std::string prefix = "corvanel-cli " + std::string(command) + ": ";
  if (std::holds_alternative<app::CrawlSource>(plan.source)) {
    if (args.depthGiven) {
      plan.source = app::CrawlSource{.startPageRequired = true};
    } else {
      app::WholeSiteSource whole{.maxPages = args.maxPages,
                                 .maxDepth = args.maxDepth,
                                 .includeSubdomains = args.includeSubdomains,
                                 .allAddresses = args.allAddresses};
      for (const text::Utf8Text& type : args.pushTypes) {
        std::string lower = crawler::MediaType(type);
        if (lower.find('/') == std::string::npos) {
          console.Err(prefix + "--push-type: not a media type such as application/pdf: " +
                      PrintableUtf8(type));
          return false;
        }
        whole.listedTypes.push_back(std::move(lower));
      }
      plan.source = std::move(whole);
    }
  }
  if (args.canonicalHost.has_value()) {
    const std::string& host = *args.canonicalHost;
    if (host.empty() || host.find_first_of("/?#@ \t") != std::string::npos) {
      console.Err(prefix +
                  "--canonical-host: a host name such as www.example.com: " + PrintableUtf8(host));
      return false;
    }
    plan.registeredForm.host = host;
  }
  plan.registeredForm.https = args.https;
  for (const text::Utf8Text& name : args.stripQuery) {
    if (name.empty() || name.find_first_of("&=?#") != std::string::npos) {
      console.Err(prefix +
                  "--strip-query: a parameter name such as utm_* : " + PrintableUtf8(name));
      return false;
    }
    plan.registeredForm.stripQuery.push_back(name);
  }
  return true;
}

}  // namespace corvanel::cli
