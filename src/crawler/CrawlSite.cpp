#include "crawler/CrawlSite.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crawler/PageFetcher.h"

namespace corvanel::crawler {
namespace {

using NodeId = std::size_t;

constexpr int kNoDepth = std::numeric_limits<int>::min();
constexpr int kMaxConcurrency = 32;

// One distinct address met during the run.
struct Node {
  const text::Text* address = nullptr;  // the key in SiteCrawl::m_ids, which never moves
  std::vector<NodeId> links;            // the page's accepted links, once fetched
  bool requested = false;               // handed to the fetcher
  bool fetched = false;                 // `links` is filled in
  bool inList = false;                  // already in `urls`
  int plannedDepth = kNoDepth;          // deepest crawl of this page known to be coming
  int crawledDepth = kNoDepth;          // deepest crawl of this page that has completed
};

// A crawl of one page in progress: `next` is the index of the link being worked on.
struct Frame {
  NodeId page = 0;
  int depth = 0;
  std::size_t next = 0;
  bool descended = false;  // the descent for link `next` is done (or skipped)
};

web::TransportSettings PageTransport(const CrawlOptions& options) {
  web::TransportSettings transport = options.transport;
  transport.limits = {.maxBodyBytes = options.maxPageBytes,
                      .overflow = web::BodyOverflow::kTruncate,
                      .totalSeconds = options.pageTimeLimitSeconds};
  return transport;
}

// A page's first depth - 1 accepted links are crawled with depth - 1.
std::size_t DescentCount(int depth, std::size_t linkCount) {
  if (depth <= 1) return 0;
  return std::min(linkCount, static_cast<std::size_t>(depth - 1));
}

class SiteCrawl {
 public:
  SiteCrawl(text::TextList& urls, std::string_view base, const CrawlOptions& options)
      : m_urls(urls),
        m_options(options),
        m_fetcher(std::string(base), std::clamp(options.concurrency, 1, kMaxConcurrency),
                  PageTransport(options), options.stopToken, options.maxRate) {}

  void Run(std::string_view pageUrl, int depth);

 private:
  using Pending = std::priority_queue<std::pair<int, NodeId>>;

  bool Stopped() const { return m_options.stopToken.stop_requested(); }
  NodeId Intern(std::string_view address);
  void Plan(Pending pending);
  bool Await(NodeId page, int depth);
  void Take(PageFetcher::Finished finished);
  void Append(NodeId page);

  text::TextList& m_urls;
  const CrawlOptions& m_options;
  // Looked up by views: a link's address need not be copied to be found.
  struct AddressHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view address) const {
      return std::hash<std::string_view>{}(address);
    }
  };
  std::unordered_map<text::Text, NodeId, AddressHash, std::equal_to<>> m_ids;
  std::vector<Node> m_nodes;
  PageFetcher m_fetcher;
};

NodeId SiteCrawl::Intern(std::string_view address) {
  // Most links name a page met before: looked up without making a text first.
  if (const auto known = m_ids.find(address); known != m_ids.end()) return known->second;
  auto [entry, added] = m_ids.try_emplace(text::Text(address), m_nodes.size());
  if (added) {
    m_nodes.emplace_back();
    m_nodes.back().address = &entry->first;
  }
  return entry->second;
}

// Makes sure every page that a crawl of (page, depth) will descend into is
// fetched ahead: queues the pages not requested yet and follows the links of
// those already in. Deepest first, so each page is expanded once per call at
// the deepest crawl known for it. Only pages the crawl will reach are queued.
void SiteCrawl::Plan(Pending pending) {
  while (!pending.empty()) {
    const auto [depth, id] = pending.top();
    pending.pop();
    Node& node = m_nodes[id];
    if (node.requested && depth <= node.plannedDepth) continue;
    node.plannedDepth = std::max(node.plannedDepth, depth);
    // A page with more depth left leads to more pages: fetching it first
    // discovers the rest of the site sooner.
    if (!node.requested) {
      node.requested = true;
      m_fetcher.Queue(id, *node.address, node.plannedDepth);
    } else if (!node.fetched) {
      m_fetcher.Raise(id, node.plannedDepth);
    } else {
      for (std::size_t i = 0; i < DescentCount(depth, node.links.size()); ++i) {
        pending.emplace(depth - 1, node.links[i]);
      }
    }
  }
}

void SiteCrawl::Take(PageFetcher::Finished finished) {
  std::vector<NodeId> links;
  links.reserve(finished.page.accepted.size());
  for (const text::Text& link : finished.page.accepted) links.push_back(Intern(link));

  Node& node = m_nodes[finished.id];
  node.links = std::move(links);
  node.fetched = true;
  if (m_options.observer != nullptr) {
    const PageLinks& page = finished.page;
    m_options.observer->OnPageFetched(*node.address, page.status, page.harvested);
    if (page.failure != web::RequestFailure::kNone) {
      m_options.observer->OnPageProblem(*node.address, web::DescribeFailure(page.failure));
    } else if (page.truncated) {
      m_options.observer->OnPageProblem(*node.address,
                                        "larger than the size limit: links from its first " +
                                            std::to_string(m_options.maxPageBytes) + " bytes");
    }
  }
  Pending pending;
  const int depth = node.plannedDepth;
  for (std::size_t i = 0; i < DescentCount(depth, node.links.size()); ++i) {
    pending.emplace(depth - 1, node.links[i]);
  }
  Plan(std::move(pending));
}

// Waits until the page's links are in; false when the crawl is stopped.
bool SiteCrawl::Await(NodeId page, int depth) {
  Pending pending;
  pending.emplace(depth, page);
  Plan(std::move(pending));
  while (!m_nodes[page].fetched) {
    if (Stopped()) return false;
    std::vector<PageFetcher::Finished> finished = m_fetcher.WaitForFinished(page);
    if (finished.empty()) return false;  // stopped: the page was requested, so it is on its way
    for (PageFetcher::Finished& one : finished) Take(std::move(one));
  }
  return !Stopped();
}

void SiteCrawl::Append(NodeId page) {
  Node& node = m_nodes[page];
  if (node.inList) return;
  node.inList = true;
  m_urls.push_back(*node.address);
  if (m_options.observer != nullptr) m_options.observer->OnListGrown(m_urls.size());
}

// Walks the pages in the method's own order: depth first in page order, a
// page's first depth - 1 accepted links each crawled with depth - 1 before
// that link is appended. Three shortcuts leave the list after de-duplication
// exactly as the plain method leaves it, on a site whose pages do not change
// during the run:
// - A page is fetched once: its accepted links depend only on its address,
//   the base (the same for the whole run) and its content, not on the depth.
// - An address already in the list is not appended again: de-duplication
//   keeps first occurrences only, and the order of those is unchanged.
// - A crawl of (page, d) is skipped when a crawl of that page at depth d or
//   more has completed: a crawl appends its page's links plus what the crawls
//   of its first d - 1 links append, which by induction on d is a subset of
//   what a deeper crawl of the same page appends, all of it already in the
//   list. A crawl still in progress further up has not appended everything
//   yet, so it is never a reason to skip.
// Prefetching changes only when pages arrive, never the order in which they
// are processed, and it only fetches pages the walk will reach.
void SiteCrawl::Run(std::string_view pageUrl, int depth) {
  if (Stopped()) return;
  // What the list already holds counts as appended.
  for (const text::Text& url : m_urls) m_nodes[Intern(url)].inList = true;

  const NodeId root = Intern(pageUrl);
  if (!Await(root, depth)) return;
  std::vector<Frame> stack{Frame{.page = root, .depth = depth}};
  while (!stack.empty()) {
    if (Stopped()) return;
    Frame& frame = stack.back();
    const std::vector<NodeId>& links = m_nodes[frame.page].links;
    if (frame.next == links.size()) {
      Node& done = m_nodes[frame.page];
      done.crawledDepth = std::max(done.crawledDepth, frame.depth);
      stack.pop_back();
      continue;
    }
    const NodeId link = links[frame.next];
    if (!frame.descended && frame.next < DescentCount(frame.depth, links.size())) {
      frame.descended = true;
      const int childDepth = frame.depth - 1;
      if (m_nodes[link].crawledDepth < childDepth) {
        if (!Await(link, childDepth)) return;
        stack.push_back(Frame{.page = link, .depth = childDepth});
        continue;
      }
    }
    Append(link);
    ++frame.next;
    frame.descended = false;
  }
}

}  // namespace

void CrawlSite(std::string_view pageUrl, text::TextList& urls, int depth, std::string_view baseUrl,
               const CrawlOptions& options) {
  // Relative links are joined to the typed site address on every level. Why
  // the list comes out as the plain method's: see SiteCrawl::Run.
  const std::string_view base = baseUrl.empty() ? pageUrl : baseUrl;
  SiteCrawl crawl(urls, base, options);
  crawl.Run(pageUrl, std::min(depth, kMaxDepth));
}

}  // namespace corvanel::crawler
