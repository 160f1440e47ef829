#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crawler/PageLinks.h"
#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::crawler {

// Fetches and harvests the pages a crawl asks for on a bounded number of
// threads and hands the results back to the one thread that owns the crawl.
// With one connection no thread is started: the owner fetches each page
// itself while it waits, so requests go out strictly one at a time.
//
// Every member is called on the owner's thread. A stop (the caller's token or
// destruction) aborts the requests in flight and wakes the owner.
class PageFetcher {
 public:
  struct Finished {
    std::size_t id = 0;
    PageLinks page;
  };

  // `base` is the site address every page's relative links are joined to.
  // `maxRate` caps the requests started per second over all connections;
  // 0 (or less) leaves them unpaced.
  PageFetcher(std::string base, int connections, web::TransportSettings transport,
              std::stop_token stopToken, double maxRate = 0);
  ~PageFetcher();

  PageFetcher(const PageFetcher&) = delete;
  PageFetcher& operator=(const PageFetcher&) = delete;

  // Queues a page that is not queued yet. Pages of higher `priority` go
  // first, equal ones in the order they were queued. O(log n).
  void Queue(std::size_t id, text::Text address, int priority);
  // Raises the priority of a page that is still queued; a page keeps its
  // place among those of its new priority by when it was queued. O(log n).
  void Raise(std::size_t id, int priority);
  // Waits until at least one page is finished and hands over every finished
  // page. Fetching on the owner's thread, it fetches `awaited` (which must be
  // queued); the threads keep to the priorities, which serve the whole crawl
  // better than the page the owner happens to wait for. Empty only when the
  // crawl is being stopped or nothing is queued or in flight.
  std::vector<Finished> WaitForFinished(std::size_t awaited);

 private:
  struct Job {
    std::size_t id = 0;
    text::Text address;
  };
  // Higher priority first, then earlier queued: the map's first entry is the
  // next job, and a raise moves one entry, so nothing scans the queue.
  struct Rank {
    int priority = 0;
    std::uint64_t order = 0;
    bool operator<(const Rank& other) const {
      if (priority != other.priority) return priority > other.priority;
      return order < other.order;
    }
  };
  using JobQueue = std::map<Rank, Job>;

  // The next job to start: `awaited` if it is queued, else the first of the
  // highest priority; the queue must not be empty. Needs m_mutex.
  Job TakeNextJob(std::optional<std::size_t> awaited = std::nullopt);
  // Waits, with m_mutex held by `lock`, until the pace lets another request
  // start; false when stopped first.
  bool AwaitTurn(std::unique_lock<std::mutex>& lock, const std::stop_token& stop);

  void Work(std::stop_token stop);
  PageLinks Fetch(const text::Text& address, std::stop_token stop) const;

  const std::string m_base;
  const web::TransportSettings m_transport;
  std::stop_source m_stop;
  std::stop_callback<std::function<void()>> m_forwardStop;

  std::mutex m_mutex;
  // Waits hold no stop token: they wake now and then to look at it (see
  // WaitUntil in the source).
  std::condition_variable m_jobQueued;
  std::condition_variable m_pageFinished;
  JobQueue m_jobs;                                             // guarded by m_mutex
  std::unordered_map<std::size_t, JobQueue::iterator> m_byId;  // guarded by m_mutex
  std::uint64_t m_queuedCount = 0;                             // guarded by m_mutex
  // Pacing: the earliest time the next request may start. Guarded by m_mutex.
  const std::chrono::steady_clock::duration m_interval;
  std::chrono::steady_clock::time_point m_nextStart{};
  std::condition_variable m_paceWait;
  std::vector<Finished> m_finished;  // guarded by m_mutex
  std::size_t m_inFlight = 0;        // guarded by m_mutex

  std::vector<std::jthread> m_workers;  // last: they use everything above
};

}  // namespace corvanel::crawler
