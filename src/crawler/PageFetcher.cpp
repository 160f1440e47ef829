#include "crawler/PageFetcher.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "crawler/CrawlPace.h"

namespace corvanel::crawler {

PageFetcher::PageFetcher(std::string base, int connections, web::TransportSettings transport,
                         std::stop_token stopToken, double maxRate)
    : m_base(std::move(base)),
      m_connections(static_cast<std::size_t>(std::max(connections, 1))),
      m_stop(stopToken),
      m_interval(PaceInterval(maxRate)),
      m_requests(PageRequest(transport, std::move(stopToken))) {}

void PageFetcher::Queue(std::size_t id, text::Text address, int priority) {
  const auto job =
      m_jobs.emplace(Rank{priority, m_queuedCount++}, Job{id, std::move(address)}).first;
  m_byId.insert_or_assign(id, job);
}

void PageFetcher::Raise(std::size_t id, int priority) {
  const auto found = m_byId.find(id);
  if (found == m_byId.end() || found->second->first.priority >= priority) return;
  // Re-keyed in place: the node (and the address it holds) is not copied.
  JobQueue::node_type node = m_jobs.extract(found->second);
  node.key().priority = priority;
  found->second = m_jobs.insert(std::move(node)).position;
}

PageFetcher::Job PageFetcher::TakeNextJob(std::optional<std::size_t> awaited) {
  auto next = m_jobs.begin();
  if (awaited) {
    const auto found = m_byId.find(*awaited);
    if (found != m_byId.end()) next = found->second;
  }
  Job taken = std::move(next->second);
  m_byId.erase(taken.id);
  m_jobs.erase(next);
  return taken;
}

void PageFetcher::StartJobs(std::size_t awaited) {
  while (m_requests.Pending() < m_connections && !m_jobs.empty()) {
    if (m_interval != Clock::duration::zero()) {
      // Requests on all connections line up one interval apart.
      const Clock::time_point now = Clock::now();
      if (now < m_nextStart) return;
      m_nextStart = now + m_interval;
    }
    Job job = TakeNextJob(m_connections == 1 ? std::optional(awaited) : std::nullopt);
    m_requests.Start(job.id, job.address);
    m_inFlight.insert_or_assign(job.id, std::move(job.address));
  }
}

std::vector<PageFetcher::Finished> PageFetcher::WaitForFinished(std::size_t awaited) {
  for (;;) {
    if (m_stop.stop_requested()) return {};
    StartJobs(awaited);
    if (m_requests.Pending() == 0 && m_jobs.empty()) return {};
    // A free connection waiting for the pace wakes the wait at its turn.
    const bool paced = m_requests.Pending() < m_connections && !m_jobs.empty();
    std::vector<web::ConcurrentRequests::Ended> ended =
        m_requests.Wait(paced ? m_nextStart : Clock::time_point::max());
    if (m_stop.stop_requested()) return {};  // a cut-off response is no page
    if (ended.empty()) continue;
    std::vector<Finished> finished;
    finished.reserve(ended.size());
    for (web::ConcurrentRequests::Ended& one : ended) {
      const auto address = m_inFlight.find(one.tag);
      finished.push_back(
          Finished{one.tag, ReadPageLinks(std::move(one.response), address->second, m_base)});
      m_inFlight.erase(address);
    }
    return finished;
  }
}

}  // namespace corvanel::crawler
