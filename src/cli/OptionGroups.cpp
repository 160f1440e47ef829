/*
 * Declares the option groups on a CLI11 command and ties each option to a field of the caller's
 * argument structs. Nothing is read here: CLI11 fills the fields when it parses, so the structs
 * must outlive the parsing. Checks attached to the options refuse bad values at that point, and
 * exclusions keep the sources apart. AddSources builds on AddDepth and AddWholeSite, and hands
 * back the source options so that a command can add rules of its own.
 */
#include "cli/OptionGroups.h"

#include <CLI/CLI.hpp>

#include <utility>

#include "crawler/CrawlPace.h"
#include "crawler/CrawlSite.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kSourceDepthHelp =
    "Crawl as the window does instead of the whole site, to this depth: page levels and the "
    "fan-out at the top";

// A CLI11 check that takes the crawl's own words for what is wrong.
template <typename Parse>
CLI::Validator PaceCheck(Parse parse, std::string name) {
  // CLI11 takes an empty string as a pass and anything else as the error to show. The parsed value
  // is dropped, since CLI11 converts the typed text into the field itself. `parse` is captured by
  // value because the validator outlives this call.
  return CLI::Validator(
      [parse](std::string& typed) {
        const auto checked = parse(typed);
        return checked ? std::string() : checked.Error();
      },
      std::move(name));
}

// The whole-site crawl (the default without --depth, --urls and --sitemap)
// and the registered form. Its bounds and judgement go with no other source.
void AddWholeSite(CLI::App& command, WholeSiteArgs& args,
                  std::initializer_list<CLI::Option*> otherSources) {
  // The options that make sense only for the whole-site crawl are collected here, so that the loop
  // below can bar each of them from every other source. An option added to the command without
  // going into this list can be combined with any source.
  std::vector<CLI::Option*> own;
  own.push_back(command.add_flag(
      "--whole-site", args.wholeSite,
      "Crawl the whole site (the default without --depth, --urls and --sitemap): every page "
      "linked from another, each fetched once, links resolved as a browser resolves them, "
      "robots.txt read for the interface's spider; only pages worth indexing are listed"));
  own.push_back(
      command.add_option("--max-pages", args.maxPages, "Whole site: fetch at most this many pages")
          ->capture_default_str()
          ->check(CLI::Range(std::size_t{1}, std::size_t{10'000'000})));
  // No default is captured: the help text says "no limit" in its place.
  own.push_back(command
                    .add_option("--max-depth", args.maxDepth,
                                "Whole site: follow links at most this many levels from the "
                                "start page (default: no limit)")
                    ->check(CLI::Range(0, 1'000'000)));
  own.push_back(command.add_flag("--include-subdomains", args.includeSubdomains,
                                 "Whole site: also the pages of the site's subdomains"));
  own.push_back(command.add_flag(
      "--all-addresses", args.allAddresses,
      "Whole site: list every address of the site found, whatever its answer (404s, "
      "redirects, noindex, images...), instead of only the pages worth indexing"));
  // Without allow_extra_args(false) an option bound to a vector would also take the words that
  // follow it; this way each --push-type takes one value and must be repeated for more.
  own.push_back(command
                    .add_option("--push-type", args.pushTypes,
                                "Whole site: also list 200 answers of this media type "
                                "(application/pdf); repeat for more")
                    ->allow_extra_args(false));
  // Six options against three sources make eighteen exclusions, or twelve when the command has no
  // --urls.
  for (CLI::Option* option : own) {
    for (CLI::Option* other : otherSources) {
      // --urls is a null pointer when the command does not take a list.
      if (other != nullptr) option->excludes(other);
    }
  }
  // From here on the options shape addresses whatever their source, so they stay out of `own` and
  // can be given with --depth, --urls or --sitemap.
  command.add_option("--canonical-host", args.canonicalHost,
                     "Rewrite every address to this host, the one the site is registered under "
                     "(www.example.com or example.com)");
  command.add_flag("--https", args.https, "Rewrite every http:// address to https://");
  command
      .add_option("--strip-query", args.stripQuery,
                  "Drop this query parameter from every address ('utm_*' drops every utm_ one); "
                  "repeat for more")
      ->allow_extra_args(false);
}

}  // namespace

// Returns the option so that the caller can hang more on it, as AddSources does with a callback
// and exclusions.
CLI::Option* AddDepth(CLI::App& command, int& depth, std::string_view help) {
  // A deeper crawl fetches nothing more on any real site, and the window
  // crawls no deeper either.
  const CLI::Validator atMost(
      [](std::string& typed) -> std::string {
        int value = 0;
        // Text that is not an integer passes here on purpose of order: the conversion into `depth`
        // comes after the checks and reports it in CLI11's own words.
        if (!CLI::detail::lexical_cast(typed, value) || value <= crawler::kMaxDepth) return {};
        return "the crawl depth can be at most " + std::to_string(crawler::kMaxDepth);
      },
      "N");
  return command
      .add_option("--depth", depth,
                  std::string(help) + " (at most " + std::to_string(crawler::kMaxDepth) + ")")
      ->capture_default_str()
      ->check(atMost);
}

// Registers the sources in the order the help shows them, then excludes them pairwise. `args` is
// captured by reference in the --depth callback, so it must still exist when the command line is
// parsed.
SourceOptions AddSources(CLI::App& command, SourceArgs& args, ListOption list) {
  SourceOptions sources;
  // Typed, --depth means the window's crawl, whatever its value.
  sources.depth =
      AddDepth(command, args.depth, kSourceDepthHelp)->each([&args](const std::string&) {
        // A flag is needed because the value alone cannot tell: typing the default depth leaves
        // `depth` just as it was. ApplyWholeSite reads the flag to choose between the two crawls.
        args.wholeSite.depthGiven = true;
      });
  // Without kTaken, sources.urls stays null, which the exclusions below have to allow for.
  if (list == ListOption::kTaken) {
    sources.urls =
        command.add_option("--urls", args.urls,
                           "Push the addresses in this file, one per line (\"-\" reads standard "
                           "input), instead of crawling; the site address is not added");
    command
        .add_option("--urls-encoding", args.urlsEncoding,
                    "How the --urls list is written: utf-8 (lines that are not are refused) or "
                    "gbk (code page 936)")
        ->capture_default_str()
        ->check(CLI::IsMember({"utf-8", "gbk"}));
  }
  sources.sitemap = command.add_option(
      "--sitemap", args.sitemap,
      "Take the addresses from this sitemap (an http(s) address or a file: XML, gzip or plain "
      "text; sitemap indexes followed) instead of crawling; the site address is not added");
  // One source at a time.
  sources.depth->excludes(sources.sitemap);
  // With --urls there are three pairs to bar: depth and sitemap above, urls and sitemap, depth and
  // urls. CLI11 applies an exclusion in both directions, so each pair is stated once.
  if (sources.urls != nullptr) {
    sources.urls->excludes(sources.sitemap);
    sources.depth->excludes(sources.urls);
  }
  // Comes last because the three options must exist before the whole-site ones can exclude them.
  AddWholeSite(command, args.wholeSite, {sources.depth, sources.urls, sources.sitemap});
  return sources;
}

// The patterns are only collected here; ExcludePatterns tests them later, once the whole command
// line is known.
void AddExclude(CLI::App& command, std::vector<std::string>& patterns) {
  command
      .add_option("--exclude", patterns,
                  "Leave out every address this regular expression matches anywhere (letter case "
                  "ignored); repeat for more")
      ->allow_extra_args(false);
}

// --connections and --max-rate are judged by the crawler's own parsers, so their limits are kept
// there and the numbers in these help texts must follow them. The other three have their ranges
// here.
void AddCrawlBounds(CLI::App& command, CrawlTuning& tuning) {
  command
      .add_option("--connections", tuning.connections,
                  "Pages fetched at once while crawling (1 to 32); fewer is gentler on a site "
                  "that throttles crawlers")
      ->capture_default_str()
      ->check(PaceCheck(crawler::ParseConnections, "N"));
  command
      .add_option("--max-rate", tuning.maxRate,
                  "At most this many page requests per second while crawling (0.01 to 1000; "
                  "default: no limit)")
      ->check(PaceCheck(crawler::ParseMaxRate, "RATE"));
  command
      .add_option("--max-page-size", tuning.maxPageMegabytes,
                  "Read at most this many MB of a crawled page; its links come from that part")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  command
      .add_option("--page-time-limit", tuning.pageTimeLimitSeconds,
                  "Give up a crawled page after this many seconds, redirects included")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600));
  // The upper end, 4096 MB, no longer fits 32 bits once turned into bytes; ApplyCrawlTuning
  // multiplies in 64 bits for that reason.
  command
      .add_option("--sitemap-limit", tuning.sitemapLimitMegabytes,
                  "Read at most this many MB of a sitemap and the sitemaps it names, all told")
      ->capture_default_str()
      ->check(CLI::Range(1, 4096));
}

// Neither option has a check here: ProxyFor judges the address and the user file after parsing,
// and its refusals leave the proxy address out.
void AddProxy(CLI::App& command, ProxyArgs& proxy) {
  // No value is ever shown: a proxy address may hold a password.
  command.add_option(
      "--proxy", proxy.proxy,
      "Send every request through this proxy: http://, https://, socks4://, "
      "socks5:// or socks5h:// and HOST:PORT, its USER:PASSWORD@ in it or in --proxy-user-file "
      "(default: the variables http_proxy, https_proxy, all_proxy and no_proxy, "
      "as curl reads them)");
  command.add_option("--proxy-user-file", proxy.userFile,
                     "Read the proxy's USER:PASSWORD from this file (its first line)");
}

}  // namespace corvanel::cli
