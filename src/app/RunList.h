#pragma once

#include <optional>
#include <stop_token>
#include <string_view>

#include "app/RunContract.h"
#include "history/LocalDays.h"
#include "regex/RegexObject.h"
#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::app {

// The list a run walks.
struct RunList {
  enum class Status {
    kReady,       // the whole list
    kStopped,     // the stop was asked while it was being made: what was found so far
    kUnavailable  // its source could not be read (told to the listener), or was stopped before
  };
  Status status = Status::kReady;
  text::TextList urls;
  // When each page last changed, as the source says (a sitemap's
  // <lastmod>): parallel to `urls`, or empty when the source says nothing.
  std::vector<std::optional<history::LocalSeconds>> lastModified;
  int excluded = 0;  // entries the exclusion patterns removed
};

// The only way a run's list is made, for a push and for the command line's
// "crawl" alike. From the plan's source: the crawl of the input's site to the
// input's depth (the listener hears kCrawling and the crawl's progress), with
// the site address appended as the last entry; or the whole site's pages
// worth indexing (excluded addresses never fetched); or the given list; or a
// sitemap's addresses (problems told to the listener). A crawl whose start
// page gave no page, where the source requires one, is told by
// OnCrawlFailed and leaves the list unavailable. Then every repetition is
// removed (first occurrence kept, exact bytes), the addresses are rewritten
// to the plan's registered form (each once), and the excluded addresses go.
// The exclusion patterns are compiled once. The site box is read again after the crawl: it may have
// been edited meanwhile.
RunList BuildRunList(const RunPlan& plan, const RunInput& input, RunListener& listener,
                     const web::TransportSettings& transport = {}, std::stop_token stop = {});

// The list a run walks when its source is a given list, as BuildRunList makes
// it from a ListSource with `plan`'s registered form and exclusions; this one
// takes the list over instead of copying it.
RunList RunListFrom(text::TextList urls, const RunPlan& plan);

// The crawl's list made ready to walk: the site address appended as the last
// entry, then every repetition removed. An address the crawl already found in
// exactly this form stays where the crawl put it.
void CompleteRunList(text::TextList& urls, std::string_view site);

// A pattern the regex engine will not take, and why (kInvalidPattern or
// kPatternTooLarge).
struct RefusedPattern {
  text::Text pattern;
  regex::RegexFailure why = regex::RegexFailure::kInvalidPattern;
  bool operator==(const RefusedPattern&) const = default;
};

// The first of `patterns` that does not compile as a regular expression
// (RegexObject's syntax); nullopt when all do.
std::optional<RefusedPattern> FirstInvalidPattern(const text::TextList& patterns);

// Removes, keeping the order of the rest, every address that one of
// `patterns` matches anywhere (RegexObject with its default switches: letter
// case ignored). Returns how many were removed. A pattern that does not
// compile matches nothing, and so does one the engine gives up on.
int RemoveExcluded(text::TextList& urls, const text::TextList& patterns);
// The same for a list whose modification times travel beside it.
int RemoveExcluded(RunList& list, const text::TextList& patterns);

}  // namespace corvanel::app
