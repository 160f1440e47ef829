#include "app/RunList.h"
#include "cli/Commands.h"
#include "cli/ConsoleListener.h"
#include "text/Codepage.h"
#include "text/Numbers.h"

namespace corvanel::cli {

int RunCrawl(const CrawlArgs& args, Console& console, const CliEnvironment& environment) {
  std::optional<text::TextList> excludes = ExcludePatterns(args.excludes, "crawl", console);
  if (!excludes.has_value()) return kExitUsage;

  // The list a push with the same arguments would walk, made the same way.
  app::RunPlan plan{.excludePatterns = std::move(*excludes)};
  ApplyCrawlTuning(args.tuning, plan);
  text::Text site;
  if (args.sitemap.has_value()) {
    plan.source = app::SitemapSource{*args.sitemap};
  } else {
    site = text::Utf8ToAnsi(*args.site);
    // The same test as the window's: anything without "http" cannot be fetched.
    if (!text::Contains(site, "http")) {
      console.Err(
          "corvanel-cli crawl: --site: not a web address (it must contain http or https): " +
          PrintableUtf8(*args.site));
      return kExitUsage;
    }
  }
  const app::FixedRunInput input(site, text::Text(), text::FormatInteger(args.depth));
  ConsoleListener listener(console, "crawl", CrawlProgress::Lines::kLiveOrPlain);
  const app::RunList list =
      app::BuildRunList(plan, input, listener, environment.transport, environment.stop);
  console.EndStatus();

  if (environment.stop.stop_requested()) {
    console.Err(args.sitemap.has_value() ? "corvanel-cli crawl: stopped while reading the sitemap"
                                         : "crawl stopped");
    return kExitStopped;
  }
  if (list.status == app::RunList::Status::kUnavailable) return kExitUsage;

  for (const text::Text& url : list.urls) console.Out(Printable(url));
  std::string counts = args.sitemap.has_value()
                           ? std::string("sitemap read")
                           : std::to_string(listener.PagesFetched()) + " pages fetched";
  counts += ", " + std::to_string(list.urls.size()) + " distinct addresses";
  if (list.excluded > 0) counts += ", " + std::to_string(list.excluded) + " excluded";
  console.Err(counts);
  return kExitOk;
}

}  // namespace corvanel::cli
