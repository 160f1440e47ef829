#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The groups of options that several commands take, each declared once: the
// sources of a list, what is left out of it, the crawl's bounds, the proxy.
// A command adds the groups it takes where its help lists them.
namespace corvanel::cli {

// --depth N: the window's crawl; `help` is followed by its bound.
CLI::Option* AddDepth(
    CLI::App& command, int& depth,
    std::string_view help = "Crawl depth: page levels and the fan-out at the top");

// Whether a command's list may also be a list of addresses (--urls).
enum class ListOption { kNone, kTaken };

// The options that name a source, for a command's own rules about them.
struct SourceOptions {
  CLI::Option* depth = nullptr;
  CLI::Option* urls = nullptr;  // nullptr without ListOption::kTaken
  CLI::Option* sitemap = nullptr;
};

// The sources of the list, one at a time: the window's crawl (--depth),
// --urls and --urls-encoding (with ListOption::kTaken), --sitemap, and the
// whole-site crawl (the default) with its bounds and judgement; then the
// registered form, which goes with any source. After parsing,
// `args.wholeSite.depthGiven` says whether --depth was typed.
SourceOptions AddSources(CLI::App& command, SourceArgs& args, ListOption list);

// --exclude PATTERN...
void AddExclude(CLI::App& command, std::vector<std::string>& patterns);

// How hard a crawl presses the site, and the bounds on what a site or a
// sitemap may cost.
void AddCrawlBounds(CLI::App& command, CrawlTuning& tuning);

// --proxy and --proxy-user-file: every command that sends.
void AddProxy(CLI::App& command, ProxyArgs& proxy);

}  // namespace corvanel::cli
