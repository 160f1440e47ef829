#include <CLI/CLI.hpp>

#include "app/RunList.h"
#include "cli/Commands.h"
#include "cli/ConsoleListener.h"
#include "cli/OptionGroups.h"
#include "crawler/SitemapWriter.h"
#include "text/Codepage.h"
#include "text/Numbers.h"
#include "text/Paths.h"
#include "web/Proxy.h"

namespace corvanel::cli {
namespace {

// "scheme://host[:port]/" of an http(s) address; empty for anything else.
std::string OriginOf(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos || !text::Contains(address.substr(0, scheme), "http")) {
    return {};
  }
  const std::size_t end = address.find_first_of("/?#", scheme + 3);
  if (end == scheme + 3) return {};
  return std::string(address.substr(0, end)) + "/";
}

// Where the sitemap files will be served, for the index's addresses: the
// site's root, else the root of the sitemap read, else of the first address.
std::string PartsBase(const CrawlArgs& args, const text::TextList& urls) {
  for (const std::optional<text::Utf8Text>& given : {args.site, args.source.sitemap}) {
    if (given.has_value()) {
      if (std::string origin = OriginOf(*given); !origin.empty()) return origin;
    }
  }
  return urls.empty() ? std::string() : OriginOf(text::AnsiToUtf8(urls.front()));
}

int WriteSitemap(const CrawlArgs& args, const text::TextList& urls, Console& console) {
  const auto written =
      crawler::WriteSitemapFiles(urls, text::PathFromUtf8(*args.sitemapOut), PartsBase(args, urls));
  if (!written) {
    console.Err("corvanel-cli crawl: --sitemap-out: " + PrintableUtf8(written.Error().message));
    return kExitFailed;
  }
  if (!written->index) {
    console.Err("sitemap written: " + PrintableUtf8(*args.sitemapOut));
  } else {
    console.Err("sitemap index written: " + PrintableUtf8(*args.sitemapOut) + ", naming " +
                std::to_string(written->files.size() - 1) + " sitemaps beside it");
  }
  return kExitOk;
}

}  // namespace

CLI::App* AddCrawlCommand(CLI::App& app, CrawlArgs& args) {
  CLI::App* crawl = app.add_subcommand(
      "crawl",
      "Crawl the whole site (or to --depth, or read --sitemap) and print the list a push would "
      "submit, one address per line.");
  CLI::Option* site = crawl->add_option(
      "--site", args.site, "The site's address to crawl, e.g. https://www.example.com/");
  const SourceOptions sources = AddSources(*crawl, args.source, ListOption::kNone);
  site->excludes(sources.sitemap);
  AddExclude(*crawl, args.excludes);
  AddCrawlBounds(*crawl, args.tuning);
  crawl
      ->add_flag("--explain", args.explain,
                 "Whole site: instead of the list, print every address found with its status, "
                 "what became of it (listed, redirect, not-200, noindex, robots-txt, "
                 "excluded...) and the address listed for it")
      ->excludes(sources.depth)
      ->excludes(sources.sitemap);
  AddProxy(*crawl, args.proxy);
  crawl->add_option("--sitemap-out", args.sitemapOut,
                    "Also write the list to this file as a sitemap (UTF-8 XML); past 50,000 "
                    "addresses the sitemaps go to FILE-1.xml, FILE-2.xml... beside it and FILE "
                    "becomes their index");
  crawl->footer(
      "Exit codes: 0 the list was printed, 1 the start page gave no page or the sitemap file "
      "could not be written, 2 bad input, 130 stopped by SIGINT or SIGTERM.");
  // Exactly one source of addresses; CLI11 refuses both.
  crawl->callback([&args] {
    if (!args.site.has_value() && !args.source.sitemap.has_value()) {
      throw CLI::RequiredError("--site or --sitemap");
    }
  });
  return crawl;
}

int RunCrawl(const CrawlArgs& args, Console& console, const CliEnvironment& environment) {
  std::optional<text::TextList> excludes = ExcludePatterns(args.excludes, "crawl", console);
  if (!excludes.has_value()) return kExitUsage;

  // The list a push with the same arguments would walk, made the same way.
  app::RunPlan plan{.excludePatterns = std::move(*excludes)};
  ApplyCrawlTuning(args.tuning, plan);
  text::Text site;
  if (args.source.sitemap.has_value()) {
    plan.source = app::SitemapSource{*args.source.sitemap};
  } else {
    site =
        text::Utf8UrlToAnsi(*args.site);  // an address: what the code page lacks, percent-encoded
    // The same test as the window's: anything without "http" cannot be fetched.
    if (!text::Contains(site, "http")) {
      console.Err(
          "corvanel-cli crawl: --site: not a web address (it must contain http or https): " +
          PrintableUtf8(*args.site));
      return kExitUsage;
    }
  }
  if (!ApplyWholeSite(args.source.wholeSite, plan, "crawl", console)) return kExitUsage;
  std::optional<web::ProxySettings> proxy = ProxyFor(args.proxy, "crawl", console, environment);
  if (!proxy.has_value()) return kExitUsage;
  web::TransportSettings transport = environment.transport;
  transport.proxy = std::move(*proxy);
  if (console.Style().verbose)
    transport.watcher = RequestLines(console, {transport.proxy.password});
  const app::FixedRunInput input(site, text::Text(), text::FormatInteger(args.source.depth));
  ConsoleListener listener(console, "crawl", CrawlProgress::Lines::kLiveOrPlain);
  if (args.explain) listener.ExplainOnOutput();
  listener.Proxied(web::Proxied(transport.proxy));
  const app::RunList list = app::BuildRunList(plan, input, listener, transport, environment.stop);
  console.EndStatus();
  listener.SayUnshownWarnings();

  if (environment.stop.stop_requested()) {
    console.Err(args.source.sitemap.has_value()
                    ? "corvanel-cli crawl: stopped while reading the sitemap"
                    : "crawl stopped");
    return StopExitCode(environment);
  }
  if (list.status == app::RunList::Status::kUnavailable) {
    return listener.CrawlFailed() ? kExitFailed : kExitUsage;
  }

  if (!args.explain) {
    for (const text::Text& url : list.urls) console.Out(Printable(url));
  }
  if (const std::string wholeSite = listener.WholeSiteSummary(); !wholeSite.empty()) {
    console.Err(wholeSite);
  } else {
    std::string counts = args.source.sitemap.has_value()
                             ? std::string("sitemap read")
                             : std::to_string(listener.PagesFetched()) + " pages fetched";
    counts += ", " + std::to_string(list.urls.size()) + " distinct addresses";
    if (list.excluded > 0) counts += ", " + std::to_string(list.excluded) + " excluded";
    console.Err(counts);
  }
  if (args.sitemapOut.has_value()) return WriteSitemap(args, list.urls, console);
  return kExitOk;
}

}  // namespace corvanel::cli
