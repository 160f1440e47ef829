#include "crawler/PageFetcher.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

namespace corvanel::crawler {
namespace {

// The gap between request starts for `maxRate` requests per second; zero
// for no pacing. Below one request an hour counts as one an hour, so the
// gap stays a representable time.
std::chrono::steady_clock::duration PaceInterval(double maxRate) {
  if (!(maxRate > 0) || !std::isfinite(maxRate)) return {};
  const double seconds = std::min(1.0 / maxRate, 3600.0);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

// How long a wait sleeps before it looks at the stop token again. The waits
// do not hand the token to the condition variable: condition_variable_any's
// waits with a stop token deadlock now and then on some C++ runtimes (GCC 12's
// for Windows), and a stop is rare enough that a short delay does not matter.
constexpr std::chrono::milliseconds kStopCheck{10};

// Waits on `changed` until `ready` holds (true) or `stop` is requested
// (false, unless `ready` holds by then).
template <typename Predicate>
bool WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
               const std::stop_token& stop, Predicate ready) {
  while (!ready()) {
    if (stop.stop_requested()) return false;
    changed.wait_for(lock, kStopCheck);
  }
  return true;
}

}  // namespace

PageFetcher::PageFetcher(std::string base, int connections, web::TransportSettings transport,
                         std::stop_token stopToken, double maxRate)
    : m_base(std::move(base)),
      m_transport(std::move(transport)),
      m_forwardStop(std::move(stopToken), [this] { m_stop.request_stop(); }),
      m_interval(PaceInterval(maxRate)) {
  if (connections <= 1) return;
  m_workers.reserve(static_cast<std::size_t>(connections));
  for (int i = 0; i < connections; ++i) {
    try {
      m_workers.emplace_back([this] { Work(m_stop.get_token()); });
    } catch (const std::system_error&) {
      break;  // fewer connections; with none the owner fetches by itself
    }
  }
}

PageFetcher::~PageFetcher() {
  m_stop.request_stop();
  m_workers.clear();  // joins; requests in flight end at once on the stop
}

void PageFetcher::Queue(std::size_t id, text::Text address, int priority) {
  {
    std::lock_guard lock(m_mutex);
    const auto job =
        m_jobs.emplace(Rank{priority, m_queuedCount++}, Job{id, std::move(address)}).first;
    m_byId.insert_or_assign(id, job);
  }
  m_jobQueued.notify_one();
}

void PageFetcher::Raise(std::size_t id, int priority) {
  std::lock_guard lock(m_mutex);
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

bool PageFetcher::AwaitTurn(std::unique_lock<std::mutex>& lock, const std::stop_token& stop) {
  if (m_interval == std::chrono::steady_clock::duration::zero()) return !stop.stop_requested();
  // Each request claims the next start time before it waits, so requests on
  // several connections line up one interval apart.
  const auto start = std::max(std::chrono::steady_clock::now(), m_nextStart);
  m_nextStart = start + m_interval;
  for (auto now = std::chrono::steady_clock::now(); now < start && !stop.stop_requested();
       now = std::chrono::steady_clock::now()) {
    m_paceWait.wait_until(lock, std::min(start, now + kStopCheck));
  }
  return !stop.stop_requested();
}

std::vector<PageFetcher::Finished> PageFetcher::WaitForFinished(std::size_t awaited) {
  const std::stop_token stop = m_stop.get_token();
  std::unique_lock lock(m_mutex);
  if (m_workers.empty()) {
    if (m_jobs.empty() || stop.stop_requested()) return {};
    Job job = TakeNextJob(awaited);
    if (!AwaitTurn(lock, stop)) return {};
    lock.unlock();
    PageLinks page = Fetch(job.address, stop);
    if (stop.stop_requested()) return {};  // a cut-off response is no page
    std::vector<Finished> finished;
    finished.push_back(Finished{job.id, std::move(page)});
    return finished;
  }
  const bool any = WaitUntil(m_pageFinished, lock, stop, [this] {
    return !m_finished.empty() || (m_jobs.empty() && m_inFlight == 0);
  });
  if (!any) return {};
  return std::exchange(m_finished, {});
}

void PageFetcher::Work(std::stop_token stop) {
  while (true) {
    Job job;
    {
      std::unique_lock lock(m_mutex);
      if (!WaitUntil(m_jobQueued, lock, stop, [this] { return !m_jobs.empty(); })) return;
      job = TakeNextJob();
      ++m_inFlight;
      if (!AwaitTurn(lock, stop)) return;
    }
    PageLinks page = Fetch(job.address, stop);
    if (stop.stop_requested()) return;  // a cut-off response is no page
    {
      std::lock_guard lock(m_mutex);
      --m_inFlight;
      m_finished.push_back(Finished{job.id, std::move(page)});
    }
    m_pageFinished.notify_one();
  }
}

PageLinks PageFetcher::Fetch(const text::Text& address, std::stop_token stop) const {
  return FetchPageLinks(address, m_base, m_transport, std::move(stop));
}

}  // namespace corvanel::crawler
