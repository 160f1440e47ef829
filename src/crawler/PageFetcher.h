#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "crawler/PageLinks.h"
#include "text/Text.h"
#include "web/ConcurrentRequests.h"
#include "web/Types.h"
#include "web/WebRequest.h"

namespace corvanel::crawler {

// Fetches and harvests the pages a crawl asks for on a bounded number of
// connections, all driven from the one thread that owns the crawl while it
// waits: no thread is started, so a page costs no hand-over between threads,
// and one wait serves every connection.
//
// Every member is called on the owner's thread. A stop (the caller's token)
// aborts the requests in flight and ends the wait.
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

  PageFetcher(const PageFetcher&) = delete;
  PageFetcher& operator=(const PageFetcher&) = delete;

  // Queues a page that is not queued yet. Pages of higher `priority` go
  // first, equal ones in the order they were queued. O(log n).
  void Queue(std::size_t id, text::Text address, int priority);
  // Raises the priority of a page that is still queued; a page keeps its
  // place among those of its new priority by when it was queued. O(log n).
  void Raise(std::size_t id, int priority);
  // Starts queued pages on the free connections and waits until at least one
  // page is finished, then hands over every finished page. With one
  // connection it starts `awaited` if that is queued, so requests go out
  // strictly one at a time in the order the owner needs them; with more, the
  // connections keep to the priorities, which serve the whole crawl better
  // than the page the owner happens to wait for. Empty only when the crawl is
  // being stopped or nothing is queued or in flight.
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
  using Clock = std::chrono::steady_clock;

  // The next job to start: `awaited` if it is queued, else the first of the
  // highest priority; the queue must not be empty.
  Job TakeNextJob(std::optional<std::size_t> awaited);
  // Starts queued jobs on free connections while the pace lets them start.
  void StartJobs(std::size_t awaited);

  const std::string m_base;
  const std::size_t m_connections;
  const std::stop_token m_stop;

  JobQueue m_jobs;
  std::unordered_map<std::size_t, JobQueue::iterator> m_byId;
  std::uint64_t m_queuedCount = 0;
  // Pacing: the earliest time the next request may start.
  const Clock::duration m_interval;
  Clock::time_point m_nextStart{};
  // The address of each page in flight, by id: its links are read against it.
  std::unordered_map<std::size_t, text::Text> m_inFlight;
  web::ConcurrentRequests m_requests;
};

}  // namespace corvanel::crawler
