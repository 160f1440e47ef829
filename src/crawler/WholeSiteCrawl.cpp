/*
 * Walks a site from its start address through a first-in, first-out queue and decides for each
 * address found whether it is listed, and under which final address. CrawlWholeSite normalises the
 * start and hands it to a WholeSite, whose Run repeats three steps: StartFetches sends requests,
 * Take reads each answer into the page's Node and an Arrived record, and Commit turns those
 * records into new queue entries. An Id indexes m_nodes and m_addresses alike, while a sequence
 * number fixes the place in which a page is taken in, whatever order the answers come in. Judge
 * runs after the loop, because a redirect or canonical address may lead to a page fetched later
 * than the one naming it.
 */
#include "crawler/WholeSiteCrawl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "crawler/CrawlPace.h"
#include "crawler/HtmlPage.h"
#include "crawler/PageLinks.h"
#include "crawler/RegisteredForm.h"
#include "crawler/Robots.h"
#include "crawler/Url.h"
#include "web/ConcurrentRequests.h"
#include "web/HttpDate.h"
#include "web/Types.h"

namespace corvanel::crawler {

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kListed:
      return "listed";
    case Verdict::kRedirect:
      return "redirect";
    case Verdict::kCanonical:
      return "canonical-elsewhere";
    case Verdict::kNotFound:
      return "not-200";
    case Verdict::kNoAnswer:
      return "no-answer";
    case Verdict::kNotHtml:
      return "not-html";
    case Verdict::kNoindex:
      return "noindex";
    case Verdict::kRobots:
      return "robots-txt";
    case Verdict::kExcluded:
      return "excluded";
    case Verdict::kOffSite:
      return "off-site";
    case Verdict::kBeyondMaxDepth:
      return "beyond-max-depth";
    case Verdict::kBeyondMaxPages:
      return "beyond-max-pages";
    case Verdict::kNotFetched:
      return "not-fetched";
    case Verdict::kLoop:
      return "loop";
  }
  // Reached only for a value outside the enumerators above; the function then still returns a
  // valid name.
  return "listed";
}

namespace {

using Id = std::uint32_t;
using Clock = std::chrono::steady_clock;
// Marks "no page" in redirectTo, canonical and the results of Judge. Ids count up from 0, so the
// largest value is the one furthest from any id in use.
constexpr Id kNone = std::numeric_limits<Id>::max();
constexpr int kMaxConnections = 32;
// A page whose rate-limited answers are retried this often takes the last as final.
constexpr int kMaxRetries = 5;
// An upper bound on one pause: a Retry-After of 600 seconds is waited for 120.
constexpr double kMaxRetryAfterSeconds = 120;
// 429 without Retry-After: the site still asks for a pause.
constexpr double kDefaultRetryAfterSeconds = 5;
// Counted over the whole crawl, not per page, so ten different pages answering 429 one after the
// other reach it.
constexpr int kRateLimitStop = 10;    // 429s in a row that end the crawl
constexpr int kCleanToGrow = 50;      // clean answers before one more connection
// Judge gives up after this many steps, which also ends circular chains.
constexpr int kMaxRedirectHops = 20;  // redirects and canonical steps followed for one address

// What the crawl knows of one address. Small: a site of 160,000 pages holds
// one per address.
struct Node {
  // Set by Commit, not when the answer arrives, because the target has no id until Intern has seen
  // it.
  Id redirectTo = kNone;
  Id canonical = kNone;           // another page named by rel="canonical"
  std::int64_t lastModified = 0;  // its Last-Modified, seconds since 1970 UTC; 0: none
  std::int32_t depth = 0;
  std::int16_t status = 0;
  // Provisional: Judge replaces it with the verdict of the page where the address ends, so a
  // fetched page answering 404 stands here as kListed until then.
  Verdict verdict = Verdict::kNotFetched;  // what is known before judging
  bool fetched = false;                    // a final answer (or none) came
  bool html = false;
  bool listedType = false;  // HTML or a type named to be listed
  bool noindex = false;
  std::uint8_t retries = 0;
};

// A page's answer, read when it arrives; its new addresses are taken in
// when every page started before it is taken in, so the order in which
// addresses are found does not hang on which connection was faster.
struct Arrived {
  // An index rather than a reference to the Node: Intern grows m_nodes, which may move its
  // elements.
  Id id = kNone;
  std::vector<std::string> links;        // resolved and normalised, in scope, page order
  std::optional<std::string> redirect;   // normalised, in scope
  std::optional<std::string> canonical;  // normalised, in scope, not the page itself
};

// One per origin, asked for once. A failed fetch is kept as well, so an origin whose file gives no
// answer stays disallowed for the rest of the crawl.
struct Robots {
  bool ready = false;
  RobotsRules rules;
  std::string problem;  // why it counts as disallowing everything, when it does
};

// Holds the state of one crawl and is meant for a single Run. It keeps a reference to the options,
// which must therefore outlive it.
class WholeSite {
 public:
  WholeSite(std::string_view site, const WholeSiteOptions& options);
  WholeSiteResult Run();

 private:
  bool Stopped() const { return m_options.crawl.stopToken.stop_requested(); }
  CrawlObserver* Observer() const { return m_options.crawl.observer; }
  void Notice(const std::string& text) const {
    if (Observer() != nullptr) Observer()->OnCrawlNotice(text);
  }

  void SetScope(std::string_view address);
  bool InScope(std::string_view address) const;
  std::optional<std::string> Normalised(std::string_view base, std::string_view reference) const;
  // Normalised, and on the crawled host when it names the registered one.
  std::optional<std::string> Linked(std::string_view base, std::string_view reference) const;
  Id Intern(std::string_view address, std::int32_t depth);
  Robots& RobotsFor(std::string_view address);
  void StartFetches();
  void Take(std::uint64_t seq, web::WebResponse response);
  void Commit();
  void RateLimited(Id id, std::uint64_t seq, int status, std::string_view headers);
  void Judge(WholeSiteResult& result);

  const WholeSiteOptions& m_options;
  const std::string m_start;
  // The start page, or the page its redirects have led to so far; why it
  // gave no page, once that is known.
  Id m_startId = 0;
  // Empty means no problem is known. A non-empty text makes Run end with kStartFailed, unless the
  // crawl was stopped.
  std::string m_startProblem;
  std::string m_siteHost;
  std::string m_siteScheme;
  int m_sitePort = 0;
  std::string m_scopePath;  // the site's folder: "/" or "/blog/"
  std::string m_siteOrigin;
  std::vector<std::string> m_registeredOrigins;  // its http and https origins
  // True once it is settled whether the start address led to a page. Until then m_startId may
  // still move along its redirects.
  bool m_startResolved = false;

  // Addresses by id: a deque, so the views the index holds never move.
  std::deque<std::string> m_addresses;
  std::vector<Node> m_nodes;
  // The keys are views into m_addresses, so a stored address must never be changed or removed.
  std::unordered_map<std::string_view, Id> m_ids;

  std::deque<Id> m_queue;                              // found, not started
  // Also holds a page that the pace kept back before its first request, put at the front so that
  // it goes next.
  std::deque<std::pair<Id, std::uint64_t>> m_retries;  // rate-limited pages and their place
  std::uint64_t m_nextSeq = 0;                         // place of the next page started
  std::uint64_t m_nextCommit = 0;                      // place of the next page to take in
  // Ordered by sequence number, so the first entry is the oldest answer waiting and Commit needs
  // to look at that one alone.
  std::map<std::uint64_t, Arrived> m_arrived;
  std::unordered_map<std::uint64_t, Id> m_inFlight;
  std::unordered_map<std::string, Robots> m_robots;  // by origin

  std::size_t m_connections;
  std::size_t m_maxConnections;
  // Answers without rate limiting since the number of connections last changed; a 404 or a failed
  // request counts too.
  int m_clean = 0;
  int m_limitedInARow = 0;
  Clock::duration m_interval{};
  Clock::time_point m_nextStart{};
  Clock::time_point m_pausedUntil{};
  bool m_rateStopped = false;
  bool m_pageBoundReached = false;
  std::size_t m_fetches = 0;
  web::ConcurrentRequests m_requests;
};

// Pages beyond the size limit are cut rather than refused, so that the links in their first part
// can still be used.
web::WebRequestOptions PageOptions(const CrawlOptions& crawl) {
  web::TransportSettings transport = crawl.transport;
  transport.limits = {.maxBodyBytes = crawl.maxPageBytes,
                      .overflow = web::BodyOverflow::kTruncate,
                      .totalSeconds = crawl.pageTimeLimitSeconds};
  web::WebRequestOptions request = PageRequest(transport, crawl.stopToken);
  // Each redirect is a page of its own: its target is fetched once, however
  // many addresses lead there.
  request.noRedirect = true;
  return request;
}

// m_maxConnections is initialised from m_connections, which works because members are initialised
// in the order of their declaration. The clamp gives at least 1 connection, and RateLimited keeps
// to the same minimum, so the crawl can go on after any pause.
WholeSite::WholeSite(std::string_view site, const WholeSiteOptions& options)
    : m_options(options),
      m_start(site),
      m_connections(
          static_cast<std::size_t>(std::clamp(options.crawl.concurrency, 1, kMaxConnections))),
      m_maxConnections(m_connections),
      m_interval(PaceInterval(options.crawl.maxRate)),
      m_requests(PageOptions(options.crawl)) {
  SetScope(site);
  if (!options.registeredHost.empty()) {
    // Links may name the registered host under either scheme, so both origins are kept. A host
    // that does not form a valid address adds none.
    for (const char* scheme : {"http://", "https://"}) {
      if (const std::optional<std::string> address =
              NormalizeWebAddress(scheme + options.registeredHost + "/")) {
        m_registeredOrigins.emplace_back(OriginOf(*address));
      }
    }
  }
}

// Called for the start address and again for each redirect target of the start page, so the scope
// moves with it. Text that is not a normalised address leaves the old scope in place.
void WholeSite::SetScope(std::string_view address) {
  const std::optional<WebAddressParts> parts = SplitWebAddress(address);
  if (!parts.has_value()) return;
  m_siteHost = std::string(parts->host);
  m_siteScheme = std::string(parts->scheme);
  m_sitePort = parts->port;
  m_siteOrigin = std::string(OriginOf(address));
  // Keeps the path up to its last "/": "/blog/post" gives "/blog/", while "/blog" without a final
  // slash gives "/", the whole host.
  m_scopePath = std::string(parts->path.substr(0, parts->path.rfind('/') + 1));
}

// Host, port and folder must all match the scope set by SetScope.
bool WholeSite::InScope(std::string_view address) const {
  const std::optional<WebAddressParts> parts = SplitWebAddress(address);
  if (!parts.has_value()) return false;
  const bool sameHost = parts->host == m_siteHost;
  // The byte before the suffix must be a dot: with the site host "example.com", "shop.example.com"
  // belongs to it and "notexample.com" does not. The size test comes first so that the index
  // cannot fall below zero.
  const bool subdomain = m_options.includeSubdomains && parts->host.size() > m_siteHost.size() &&
                         parts->host.ends_with(m_siteHost) &&
                         parts->host[parts->host.size() - m_siteHost.size() - 1] == '.';
  if (!sameHost && !subdomain) return false;
  // http and https of one host are one site when both use their own default port.
  const bool samePort = parts->scheme == m_siteScheme
                            ? parts->port == m_sitePort
                            : parts->port == (parts->scheme == "https" ? 443 : 80) &&
                                  m_sitePort == (m_siteScheme == "https" ? 443 : 80);
  if (!samePort) return false;
  return parts->path.starts_with(m_scopePath);
}

// Gives nullopt for references that lead to no other page, such as "#top", and for those that are
// not http or https. Query parameters are stripped here, before Intern, so that addresses
// differing only in those parameters become one node.
std::optional<std::string> WholeSite::Normalised(std::string_view base,
                                                 std::string_view reference) const {
  if (reference.empty() || reference.starts_with('#')) return std::nullopt;
  std::optional<std::string> address = NormalizeWebAddress(ResolveUri(base, reference));
  if (address.has_value() && !m_options.stripQuery.empty() &&
      address->find('?') != std::string::npos) {
    address = ToRegisteredForm(*address, RegisteredForm{.stripQuery = m_options.stripQuery});
  }
  return address;
}

std::optional<std::string> WholeSite::Linked(std::string_view base,
                                             std::string_view reference) const {
  std::optional<std::string> address = Normalised(base, reference);
  if (!address.has_value() || m_registeredOrigins.empty()) return address;
  const std::string_view origin = OriginOf(*address);
  if (origin != m_siteOrigin && std::find(m_registeredOrigins.begin(), m_registeredOrigins.end(),
                                          origin) != m_registeredOrigins.end()) {
    // The view `origin` points into the text being changed, so it must not be read after this
    // line.
    address->replace(0, origin.size(), m_siteOrigin);
  }
  return address;
}

// Returns the id of an address, creating its node on first sight. A known address keeps the depth
// and verdict it first got, even if it is found again at another depth. New ones are queued unless
// a rule settles their verdict at once; they get a node either way, so that Judge can report them.
Id WholeSite::Intern(std::string_view address, std::int32_t depth) {
  if (const auto known = m_ids.find(address); known != m_ids.end()) return known->second;
  const auto id = static_cast<Id>(m_nodes.size());
  const std::string& stored = m_addresses.emplace_back(address);
  // The key must view the stored copy and not the argument, whose text may be gone after the call.
  m_ids.emplace(stored, id);
  Node& node = m_nodes.emplace_back();
  node.depth = depth;
  // Exclusion is tested before the bounds, so an excluded address counts as excluded even when it
  // also lies too deep.
  if (m_options.excluded && m_options.excluded(stored)) {
    node.verdict = Verdict::kExcluded;
  } else if (m_options.maxDepth != kUnlimitedDepth && depth > m_options.maxDepth) {
    node.verdict = Verdict::kBeyondMaxDepth;
  } else if (m_pageBoundReached) {
    node.verdict = Verdict::kBeyondMaxPages;
  } else {
    m_queue.push_back(id);
  }
  return id;
}

// The first call for an origin fetches its robots.txt and blocks the crawl loop meanwhile; later
// calls return the stored rules. The reference stays valid when other origins are added, since an
// unordered_map does not move its elements.
Robots& WholeSite::RobotsFor(std::string_view address) {
  const std::string origin(OriginOf(address));
  Robots& robots = m_robots[origin];
  if (robots.ready) return robots;
  robots.ready = true;
  // Redirects followed, as RFC 9309 asks; only the file's first 500 KiB counts.
  web::TransportSettings transport = m_options.crawl.transport;
  transport.limits = {.maxBodyBytes = kRobotsMaxBytes,
                      .overflow = web::BodyOverflow::kTruncate,
                      .totalSeconds = m_options.crawl.pageTimeLimitSeconds};
  const web::WebResponse response =
      web::WebRequest(origin + "/robots.txt", PageRequest(transport, m_options.crawl.stopToken));
  // A 4xx answer means there are no rules and everything is allowed. No answer, a 5xx or any other
  // status forbids the whole origin, and the reason is kept for the start page's message.
  if (response.status >= 200 && response.status < 300) {
    robots.rules = RobotsRules::Parse(response.body);
  } else if (response.status >= 400 && response.status < 500) {
    robots.rules = RobotsRules::AllowAll();
  } else {
    robots.rules = RobotsRules::DisallowAll();
    robots.problem = response.status == 0
                         ? "robots.txt could not be fetched (" +
                               std::string(web::DescribeFailure(response.failure)) +
                               "), which forbids every page"
                         : "robots.txt answered HTTP " + std::to_string(response.status) +
                               ", which forbids every page";
    Notice(origin + ": " + robots.problem);
  }
  // A delay of 4 seconds becomes a rate of 0.25 requests per second. It is taken only when no
  // maximum rate was given and before the first page is counted, so an origin met later in the
  // crawl does not change the pace.
  if (const std::optional<double> delay = robots.rules.CrawlDelay();
      delay.has_value() && *delay > 0 && !(m_options.crawl.maxRate > 0) && m_fetches == 0) {
    m_interval = PaceInterval(1.0 / *delay);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", *delay);
    Notice("robots.txt asks for a Crawl-delay of " + std::string(seconds) +
           " s between requests: honoured (--max-rate sets another pace)");
  }
  return robots;
}

// Fills the free connections, rate-limited pages first and then the queue. It returns early during
// a pause, when nothing is queued, when the window is full or when the pace holds the next start;
// Run then waits and calls it again.
void WholeSite::StartFetches() {
  // With 4 connections the window is 48: while page 10 is the oldest not taken in, pages up to 57
  // may start.
  const std::size_t window = 8 * m_maxConnections + 16;
  while (m_requests.Pending() < m_connections && !Stopped() && !m_rateStopped) {
    const Clock::time_point now = Clock::now();
    if (now < m_pausedUntil) return;
    Id id = kNone;
    std::uint64_t seq = 0;
    // Retries are not held by the window: the oldest page missing may itself be one of them, and
    // holding it would block Commit for good.
    if (!m_retries.empty()) {
      std::tie(id, seq) = m_retries.front();
      m_retries.pop_front();
    } else {
      if (m_queue.empty()) return;
      // Far ahead of the oldest page not taken in, the new pages wait: what
      // is held stays small.
      if (m_nextSeq >= m_nextCommit + window) return;
      const Id next = m_queue.front();
      Robots& robots = RobotsFor(m_addresses[next]);
      m_queue.pop_front();
      const std::optional<WebAddressParts> parts = SplitWebAddress(m_addresses[next]);
      std::string pathAndQuery(parts->path);
      if (parts->query.has_value()) pathAndQuery.append("?").append(*parts->query);
      // A page refused here gets no sequence number. Commit waits for every number in turn, so a
      // number given to a page that is never requested would stop it.
      if (!robots.rules.Allows(pathAndQuery)) {
        m_nodes[next].verdict = Verdict::kRobots;
        if (!m_startResolved && next == m_startId) {
          m_startResolved = true;
          m_startProblem = robots.problem.empty() ? "robots.txt forbids it to the spider (" +
                                                        std::string(kRobotsAgent) + ")"
                                                  : robots.problem;
        }
        continue;
      }
      // The bound counts pages, not requests: a retry does not raise m_fetches. With a bound of
      // 100, the 101st page that robots.txt allows sets the flag, and addresses found afterwards
      // are not queued.
      if (m_fetches >= m_options.maxPages) {
        m_pageBoundReached = true;
        m_nodes[next].verdict = Verdict::kBeyondMaxPages;
        continue;
      }
      id = next;
      seq = m_nextSeq++;
      ++m_fetches;
    }
    if (m_interval != Clock::duration::zero()) {
      if (now < m_nextStart) {
        // The page already has its number and has been counted, so it must not go back to m_queue,
        // where it would get both a second time.
        m_retries.emplace_front(id, seq);
        return;
      }
      m_nextStart = now + m_interval;
    }
    m_inFlight.emplace(seq, id);
    m_requests.Start(seq, m_addresses[id]);
  }
}

// Puts the page back with its old sequence number, so that its links are still taken in at their
// original place, and slows the whole crawl rather than this page alone.
void WholeSite::RateLimited(Id id, std::uint64_t seq, int status, std::string_view headers) {
  const std::vector<std::string_view> values = HeaderValues(headers, "Retry-After");
  const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  std::optional<double> wait = values.empty() ? std::nullopt : ParseRetryAfter(values[0], now);
  if (!wait.has_value()) wait = kDefaultRetryAfterSeconds;
  const double seconds = std::clamp(*wait, 0.0, kMaxRetryAfterSeconds);
  // Several limited answers may arrive together; the longest of their pauses holds.
  m_pausedUntil =
      std::max(m_pausedUntil, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds)));
  const std::size_t before = m_connections;
  // Each limited answer halves again: from 8 connections, three of them lead to 4, 2 and 1.
  m_connections = std::max<std::size_t>(1, m_connections / 2);
  m_clean = 0;
  ++m_nodes[id].retries;
  m_retries.emplace_back(id, seq);
  Notice("the site is limiting the rate of requests (HTTP " + std::to_string(status) +
         "): waiting " + std::to_string(static_cast<int>(std::ceil(seconds))) + " s" +
         (before != m_connections
              ? ", connections " + std::to_string(before) + " to " + std::to_string(m_connections)
              : std::string()));
}

// Reads one answer into its node and an Arrived record, or sends the page back through
// RateLimited. It adds no nodes, so the references to the node and its address stay valid
// throughout.
void WholeSite::Take(std::uint64_t seq, web::WebResponse response) {
  const Id id = m_inFlight.at(seq);
  m_inFlight.erase(seq);
  const std::string& address = m_addresses[id];
  const int status = response.status;

  // A 503 counts as rate limiting only with a Retry-After header; without one it is an ordinary
  // server error and final.
  const bool limited =
      status == 429 ||
      (status == 503 && !HeaderValues(response.responseHeaders, "Retry-After").empty());
  if (limited) {
    // A 503 neither raises nor resets this count. When the limit is reached the answer is not
    // retried but goes on below as the page's final one.
    if (status == 429 && ++m_limitedInARow >= kRateLimitStop) {
      m_rateStopped = true;
      Notice("the site answered HTTP 429 (too many requests) " + std::to_string(kRateLimitStop) +
             " times in a row: its rate limit is lower than the crawl's; crawl stopped (try "
             "--connections 1 --max-rate 1)");
    } else if (m_nodes[id].retries < kMaxRetries) {
      RateLimited(id, seq, status, response.responseHeaders);
      return;
    }
  } else {
    m_limitedInARow = 0;
    // After a drop from 8 to 4 connections, 50 clean answers give the fifth, and the number never
    // passes the one the crawl began with.
    if (++m_clean >= kCleanToGrow && m_connections < m_maxConnections) {
      ++m_connections;
      m_clean = 0;
    }
  }

  Node& node = m_nodes[id];
  node.fetched = true;
  node.status = static_cast<std::int16_t>(std::clamp(status, 0, 999));
  Arrived arrived;
  arrived.id = id;
  std::size_t harvested = 0;
  // Tested before m_startResolved changes below, since the redirect branch still needs to know
  // that this page belongs to the start chain.
  const bool startChain = !m_startResolved && id == m_startId;
  // Any answer but a redirect ends the chain. A 304 is not counted as a redirect here or below, as
  // it names no new address.
  if (startChain && !(status >= 300 && status < 400 && status != 304)) {
    m_startResolved = true;
    if (status == 0) {
      m_startProblem = "no answer: " + std::string(web::DescribeFailure(response.failure));
    } else if (status >= 400) {
      m_startProblem = web::StatusProblem(status);
    }
  }
  if (status == 0) {
    node.verdict = Verdict::kNoAnswer;
  } else if (status >= 300 && status < 400 && status != 304) {
    const std::vector<std::string_view> location =
        HeaderValues(response.responseHeaders, "Location");
    // Normalised, not Linked: a redirect to the registered host keeps that host, so InScope judges
    // where the server really sends the reader.
    std::optional<std::string> target =
        location.empty() ? std::nullopt : Normalised(address, location[0]);
    if (target.has_value() && startChain) {
      // The start page's redirects decide where the site is.
      SetScope(*target);
    }
    if (target.has_value() && InScope(*target)) {
      arrived.redirect = std::move(target);
      node.verdict = Verdict::kRedirect;
    } else {
      node.verdict = target.has_value() ? Verdict::kOffSite : Verdict::kNotFound;
    }
    if (startChain && !target.has_value()) {
      m_startResolved = true;
      m_startProblem = "it answered HTTP " + std::to_string(status) + " without a usable Location";
    }
  } else {
    const std::vector<std::string_view> types =
        HeaderValues(response.responseHeaders, "Content-Type");
    const std::string type = types.empty() ? std::string() : MediaType(types[0]);
    node.html = IsHtmlType(type);
    node.listedType =
        node.html || std::find(m_options.listedTypes.begin(), m_options.listedTypes.end(), type) !=
                         m_options.listedTypes.end();
    node.noindex = RobotsTagSaysNoindex(HeaderValues(response.responseHeaders, "X-Robots-Tag"));
    const std::vector<std::string_view> modified =
        HeaderValues(response.responseHeaders, "Last-Modified");
    if (!modified.empty()) node.lastModified = web::HttpDateSeconds(modified.front()).value_or(0);
    // A Link header names the canonical address of any type (a PDF's, say);
    // it is resolved against the page's own address, a <link> against its base.
    std::optional<std::string> canonical =
        CanonicalFromLinkHeaders(HeaderValues(response.responseHeaders, "Link"));
    std::string canonicalBase = address;
    // Links are read only from a 200 answer, so those on an error page never enter the crawl.
    if (status == 200 && node.html) {
      HtmlFacts facts = ReadHtml(response.body);
      response.body = {};
      node.noindex = node.noindex || facts.noindex;
      // The header's encoding before the page's own, as a browser takes them.
      const std::string charset = types.empty() ? std::string() : CharsetOf(types[0]);
      // References must be in UTF-8 before they are resolved, because NormalizeWebAddress
      // percent-encodes their bytes as they stand.
      if (IsGbkLabel(charset.empty() ? facts.charset : charset)) {
        for (std::string& link : facts.links) link = GbkReferenceToUtf8(link);
        if (facts.baseHref.has_value()) facts.baseHref = GbkReferenceToUtf8(*facts.baseHref);
        if (facts.canonical.has_value()) facts.canonical = GbkReferenceToUtf8(*facts.canonical);
      }
      std::string base = address;
      if (facts.baseHref.has_value()) {
        // An unusable base address is ignored and the page's own address remains the base. The
        // base need not be in scope; only the links resolved against it are tested.
        if (std::optional<std::string> resolved = Linked(address, *facts.baseHref)) {
          base = std::move(*resolved);
        }
      }
      // The page's own canonical link replaces one from the Link header.
      if (facts.canonical.has_value()) {
        canonical = facts.canonical;
        canonicalBase = base;
      }
      harvested = facts.links.size();
      arrived.links.reserve(facts.links.size());
      for (const std::string& link : facts.links) {
        std::optional<std::string> resolved = Linked(base, link);
        if (resolved.has_value() && InScope(*resolved))
          arrived.links.push_back(std::move(*resolved));
      }
    }
    if (status == 200 && canonical.has_value()) {
      std::optional<std::string> target = Linked(canonicalBase, *canonical);
      // A page naming itself as canonical needs no step to follow, and a stored one would lead
      // Judge back to the same page.
      if (target.has_value() && *target != address) {
        if (InScope(*target)) {
          arrived.canonical = std::move(target);
        } else {
          node.verdict = Verdict::kOffSite;
        }
      }
    }
    // Keeps the off-site verdict set just above, which Judge reads later; a canonical address out
    // of scope leaves no other trace in the node.
    if (node.verdict != Verdict::kOffSite) node.verdict = Verdict::kListed;
  }
  if (Observer() != nullptr) {
    // The count passed is that of all links read from the page, including those out of scope or
    // not usable.
    Observer()->OnPageFetched(address, status, harvested);
    if (response.failure != web::RequestFailure::kNone) {
      Observer()->OnPageProblem(address, web::DescribeFailure(response.failure));
    } else if (response.bodyTruncated && node.html) {
      Observer()->OnPageProblem(address, "larger than the size limit: links from its first " +
                                             std::to_string(m_options.crawl.maxPageBytes) +
                                             " bytes");
    }
  }
  m_arrived.emplace(seq, std::move(arrived));
}

// Takes in arrived pages as long as the next number is there. If pages 5 and 7 have arrived and 6
// has not, 5 is taken in and 7 waits.
void WholeSite::Commit() {
  while (!m_arrived.empty() && m_arrived.begin()->first == m_nextCommit) {
    Arrived arrived = std::move(m_arrived.begin()->second);
    m_arrived.erase(m_arrived.begin());
    ++m_nextCommit;
    // Copied before Intern is called, which may move the nodes.
    const std::int32_t depth = m_nodes[arrived.id].depth;
    if (arrived.redirect.has_value()) {
      // A redirect is no link level: its target stands where it stood.
      const Id target = Intern(*arrived.redirect, depth);
      m_nodes[arrived.id].redirectTo = target;
      // Moving m_startId here lets StartFetches and Take treat the target as the start page when
      // its turn comes.
      if (!m_startResolved && arrived.id == m_startId) {
        // The start page's redirects are followed to the page they end at.
        m_startId = target;
        const Node& reached = m_nodes[target];
        if (reached.verdict == Verdict::kExcluded) {
          m_startResolved = true;
          // Such a target is never queued, so no later answer would settle the start.
          m_startProblem = "it redirects to an excluded address";
        } else if (reached.fetched) {
          m_startResolved = true;
          if (reached.status != 200) {
            m_startProblem =
                "its redirects end at an answer of HTTP " + std::to_string(reached.status);
          }
        }
      }
    }
    if (arrived.canonical.has_value()) {
      // The canonical page is fetched like a link one level deeper, so the depth bound can keep it
      // from being fetched.
      const Id target = Intern(*arrived.canonical, depth + 1);
      m_nodes[arrived.id].canonical = target;
    }
    const std::size_t before = m_nodes.size();
    for (const std::string& link : arrived.links) Intern(link, depth + 1);
    if (Observer() != nullptr && m_nodes.size() != before) Observer()->OnListGrown(m_nodes.size());
  }
}

// Gives every address its final verdict in id order, the order of finding, and builds the list of
// urls. An address that leads to another page adds that page, unless it is listed already.
void WholeSite::Judge(WholeSiteResult& result) {
  // Where an address ends: redirects and canonical addresses followed to a
  // page that answered for itself.
  const auto resolve = [this](Id id) -> std::pair<Id, Verdict> {
    // Two pages naming each other as canonical use up the hops, and both get kLoop.
    for (int hop = 0; hop < kMaxRedirectHops; ++hop) {
      const Node& node = m_nodes[id];
      // Tested before the status, which for a redirected page is a 3xx and would otherwise count
      // as not found.
      if (node.redirectTo != kNone) {
        id = node.redirectTo;
        continue;
      }
      // The reason is what kept the page from being fetched, such as robots.txt or a bound. An
      // address redirecting to a forbidden page thus gets kRobots itself.
      if (!node.fetched) return {kNone, node.verdict};
      if (node.status == 0) return {kNone, Verdict::kNoAnswer};
      if (node.status != 200) {
        return {kNone, node.verdict == Verdict::kOffSite ? Verdict::kOffSite : Verdict::kNotFound};
      }
      if (!node.listedType) return {kNone, Verdict::kNotHtml};
      if (node.noindex) return {kNone, Verdict::kNoindex};
      if (node.verdict == Verdict::kOffSite) return {kNone, Verdict::kOffSite};
      if (node.canonical != kNone) {
        // A canonical address that redirects back here (http to https, a
        // folder without its "/") names this page.
        Id named = node.canonical;
        for (int step = 0; step < kMaxRedirectHops && m_nodes[named].redirectTo != kNone; ++step) {
          named = m_nodes[named].redirectTo;
        }
        // If A names B as canonical and B redirects to A, going on to B would circle between them;
        // A is listed instead.
        if (named == id) return {id, Verdict::kListed};
        // The canonical page must pass the same tests: if it answers 404, the page naming it is
        // not listed either and counts as not found.
        id = node.canonical;
        continue;
      }
      return {id, Verdict::kListed};
    }
    return {kNone, Verdict::kLoop};
  };

  std::vector<bool> listed(m_nodes.size(), false);
  for (Id id = 0; id < m_nodes.size(); ++id) {
    const Node& node = m_nodes[id];
    Verdict verdict = node.verdict;
    Id final = kNone;
    if (m_options.allAddresses) {
      // In this mode an address stands for itself, with no redirect or canonical followed. Those
      // that robots.txt forbids or that gave no answer are listed too; what is left out was
      // excluded, beyond a bound or not fetched.
      if (verdict != Verdict::kExcluded && verdict != Verdict::kBeyondMaxDepth &&
          verdict != Verdict::kBeyondMaxPages && verdict != Verdict::kNotFetched) {
        final = id;
        verdict = Verdict::kListed;
      }
    } else {
      const auto [end, why] = resolve(id);
      final = end;
      if (end == id) {
        verdict = Verdict::kListed;
      } else if (end != kNone) {
        verdict = node.redirectTo != kNone ? Verdict::kRedirect : Verdict::kCanonical;
      } else {
        // Nothing is listed for it: the reason is that of where it led.
        verdict = why;
      }
    }
    ++result.verdicts[static_cast<std::size_t>(verdict)];
    if (Observer() != nullptr) {
      Observer()->OnAddressJudged(
          AddressVerdict{.address = m_addresses[id],
                         .status = node.status,
                         .finalAddress = final != kNone ? std::string_view(m_addresses[final])
                                                        : std::string_view(),
                         .verdict = verdict});
    }
    // Several addresses may end at one page, which is listed once, at the place of the first that
    // led to it.
    if (final != kNone && !listed[final]) {
      listed[final] = true;
      result.urls.push_back(m_addresses[final]);
      const std::int64_t modified = m_nodes[final].lastModified;
      // The dates stay empty until a listed page has one, then run parallel to urls. If the third
      // page is the first with a date, two zeros are filled in before it.
      if (modified != 0 && result.lastModified.empty()) {
        result.lastModified.resize(result.urls.size() - 1);
      }
      if (!result.lastModified.empty()) result.lastModified.push_back(modified);
    }
  }
}

// Runs the crawl to its end and then judges it. Judging also happens after a stop or a failed
// start, so the observer and the counts cover every address found.
WholeSiteResult WholeSite::Run() {
  WholeSiteResult result;
  m_startId = Intern(m_start, 0);
  if (m_nodes[m_startId].verdict == Verdict::kExcluded) {
    m_startResolved = true;
    m_startProblem = "an exclusion pattern matches it";
  }
  while (!Stopped()) {
    StartFetches();
    // After a rate stop nothing new is started, so the loop goes on only until the requests under
    // way have ended.
    const bool waiting = !m_rateStopped && (!m_retries.empty() || !m_queue.empty());
    if (m_requests.Pending() == 0 && !waiting) break;
    // A pause or the pace may hold the next start: the wait ends at its turn.
    Clock::time_point until = Clock::time_point::max();
    // With all connections busy, or nothing left to start, only an answer can change the state and
    // the wait has no time limit.
    if (waiting && m_requests.Pending() < m_connections) {
      until = std::max(m_pausedUntil,
                       m_interval != Clock::duration::zero() ? m_nextStart : Clock::time_point{});
    }
    if (m_requests.Pending() == 0 && until == Clock::time_point::max()) break;
    for (web::ConcurrentRequests::Ended& ended : m_requests.Wait(until)) {
      Take(ended.tag, std::move(ended.response));
    }
    Commit();
  }
  // What is still queued when a bound ended the crawl was never fetched.
  for (const Id id : m_queue) {
    if (m_pageBoundReached) m_nodes[id].verdict = Verdict::kBeyondMaxPages;
  }

  // Reached when the address the start led to never got a final answer and no reason was recorded
  // on the way.
  if (!m_startResolved && m_startProblem.empty() && !Stopped()) {
    m_startProblem = m_rateStopped ? "the site kept answering HTTP 429 (too many requests)"
                                   : "it was not fetched";
  }

  result.fetches = m_fetches;
  result.addresses = m_nodes.size();
  Judge(result);
  // The first matching reason wins: a stop by the caller hides a failed start, and a failed start
  // hides the rate limit and the page bound.
  if (Stopped()) {
    result.end = WholeSiteResult::End::kStopped;
  } else if (!m_startProblem.empty()) {
    result.end = WholeSiteResult::End::kStartFailed;
    result.startProblem = m_startProblem;
    // Pages found on the way are not given out as a site's list when its start failed; the counts
    // remain.
    result.urls.clear();
  } else if (m_rateStopped) {
    result.end = WholeSiteResult::End::kRateLimited;
  } else if (m_pageBoundReached) {
    result.end = WholeSiteResult::End::kMaxPages;
  }
  result.beyondDepth = result.verdicts[static_cast<std::size_t>(Verdict::kBeyondMaxDepth)];
  return result;
}

}  // namespace

WholeSiteResult CrawlWholeSite(std::string_view site, const WholeSiteOptions& options) {
  // The start must be normalised before the crawl, since Intern compares addresses byte by byte
  // and a link back to the start would otherwise become a second page.
  const std::optional<std::string> start = NormalizeWebAddress(site);
  WholeSiteResult result;
  if (!start.has_value()) {
    result.end = WholeSiteResult::End::kStartFailed;
    result.startProblem = "not an http or https address";
    return result;
  }
  WholeSite crawl(*start, options);
  return crawl.Run();
}

}  // namespace corvanel::crawler
