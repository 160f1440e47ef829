#include "crawler/PageFetcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "CrawlTestSupport.h"
#include "crawler/CrawlPace.h"
#include "crawler/CrawlSite.h"
#include "loopback/LoopbackServer.h"

namespace corvanel::crawler::testing {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using ::testing::ElementsAreArray;
using namespace std::chrono_literals;

// The queue as it was kept before it was indexed: a list in the order queued,
// scanned for the awaited page, else for the first of the highest priority.
class ScannedQueue {
 public:
  void Queue(std::size_t id, int priority) { m_jobs.push_back({id, priority}); }
  void Raise(std::size_t id, int priority) {
    for (Job& job : m_jobs) {
      if (job.id == id) job.priority = std::max(job.priority, priority);
    }
  }
  std::size_t Take(std::optional<std::size_t> awaited) {
    auto next = m_jobs.begin();
    for (auto job = m_jobs.begin(); job != m_jobs.end(); ++job) {
      if (job->id == awaited) {
        next = job;
        break;
      }
      if (job->priority > next->priority) next = job;
    }
    const std::size_t id = next->id;
    m_jobs.erase(next);
    return id;
  }
  bool Empty() const { return m_jobs.empty(); }
  std::size_t Size() const { return m_jobs.size(); }
  std::size_t IdAt(std::size_t index) const { return m_jobs[index].id; }

 private:
  struct Job {
    std::size_t id;
    int priority;
  };
  std::vector<Job> m_jobs;
};

std::string Target(std::size_t id) { return "/p" + std::to_string(id) + ".html"; }

// With one connection the owner fetches one page per wait, so the order of
// the requests is the queue's order. Random queues, raises and waits, some
// for a page that is queued and some for one that is not.
TEST(PageFetcherTest, OneConnectionFetchesInTheScannedQueuesOrder) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("<p>page</p>"); });
  std::mt19937 random(15);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    PageFetcher fetcher(server.Url("/"), 1, {}, {});
    ScannedQueue model;
    std::vector<std::string> expected;
    std::vector<std::string> finishedTargets;
    std::size_t nextId = 0;
    const std::size_t before = server.RequestCount();
    for (int step = 0; step < 300; ++step) {
      const unsigned action = random() % 10;
      if (action < 5 || model.Empty()) {
        const int priority = static_cast<int>(random() % 6) - 1;
        fetcher.Queue(nextId, server.Url(Target(nextId)), priority);
        model.Queue(nextId, priority);
        ++nextId;
      } else if (action < 8) {
        const std::size_t id = model.IdAt(random() % model.Size());
        const int priority = static_cast<int>(random() % 8) - 1;
        fetcher.Raise(id, priority);
        model.Raise(id, priority);
      } else {
        // Half the time a queued page, otherwise one already taken or unknown.
        const std::size_t awaited =
            random() % 2 == 0 ? model.IdAt(random() % model.Size()) : nextId + 1000;
        expected.push_back(Target(model.Take(awaited)));
        for (PageFetcher::Finished& finished : fetcher.WaitForFinished(awaited)) {
          finishedTargets.push_back(Target(finished.id));
        }
      }
    }
    while (!model.Empty()) {
      expected.push_back(Target(model.Take(std::nullopt)));
      for (PageFetcher::Finished& finished : fetcher.WaitForFinished(nextId + 1000)) {
        finishedTargets.push_back(Target(finished.id));
      }
    }
    EXPECT_TRUE(fetcher.WaitForFinished(0).empty());  // nothing left
    std::vector<std::string> requested;
    const std::vector<RecordedRequest> requests = server.Requests();
    for (std::size_t i = before; i < requests.size(); ++i) requested.push_back(requests[i].target);
    EXPECT_THAT(requested, ElementsAreArray(expected));
    EXPECT_THAT(finishedTargets, ElementsAreArray(expected));
  }
}

// A raise moves a page ahead of the pages of its old priority; among the
// pages of one priority the earlier queued goes first, whenever it was raised.
TEST(PageFetcherTest, RaisedPageGoesBeforeEarlierOnesOfItsOldPriority) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("<p>page</p>"); });
  PageFetcher fetcher(server.Url("/"), 1, {}, {});
  for (std::size_t id = 0; id < 5; ++id) fetcher.Queue(id, server.Url(Target(id)), 1);
  fetcher.Raise(3, 2);
  fetcher.Raise(1, 2);  // raised later, queued earlier than 3
  fetcher.Raise(0, 1);  // no higher: keeps its place
  fetcher.Raise(4, 0);  // lower: ignored
  std::vector<std::size_t> order;
  for (int i = 0; i < 5; ++i) {
    for (PageFetcher::Finished& finished : fetcher.WaitForFinished(99))
      order.push_back(finished.id);
  }
  EXPECT_THAT(order, ElementsAreArray({1u, 3u, 0u, 2u, 4u}));
}

// A site of a home page and six linked pages: seven fetches at depth 2+.
class PacedCrawlTest : public ::testing::TestWithParam<int> {
 protected:
  PacedCrawlTest() {
    server.Route("/", [](const RecordedRequest&) {
      std::string body;
      for (int i = 1; i <= 6; ++i) body += "<a href=\"/s" + std::to_string(i) + ".html\">x</a>\n";
      return Response::Ok(body);
    });
    server.SetDefaultHandler([](const RecordedRequest&) { return Response::Ok("<p>leaf</p>"); });
  }

  LoopbackServer server;
};

TEST_P(PacedCrawlTest, MaxRateSpacesTheRequests) {
  const int connections = GetParam();
  const std::string site = server.Url("/");
  const text::TextList unpaced = Crawl(Crawler::kCrawlSite, site, 7, {.concurrency = connections});
  const std::size_t before = server.RequestCount();

  const auto start = std::chrono::steady_clock::now();
  const text::TextList paced =
      Crawl(Crawler::kCrawlSite, site, 7, {.concurrency = connections, .maxRate = 2});
  const auto elapsed = std::chrono::steady_clock::now() - start;

  const std::size_t fetches = server.RequestCount() - before;
  ASSERT_EQ(fetches, 7u);
  // Seven request starts at most two a second: at least three seconds.
  EXPECT_GE(elapsed, 500ms * static_cast<int>(fetches - 1));
  EXPECT_EQ(paced, unpaced);
}

INSTANTIATE_TEST_SUITE_P(Connections, PacedCrawlTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Connections" + std::to_string(info.param);
                         });

TEST_P(PacedCrawlTest, StopEndsTheWaitForTheNextTurn) {
  std::stop_source stop;
  text::TextList urls;
  auto crawl = std::async(std::launch::async, [&] {
    // One request every 100 seconds: the second one waits.
    CrawlSite(server.Url("/"), urls, 3, {},
              {.concurrency = GetParam(), .maxRate = 0.01, .stopToken = stop.get_token()});
  });
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  std::this_thread::sleep_for(100ms);
  stop.request_stop();
  ASSERT_EQ(crawl.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(server.RequestCount(), 1u);
}

struct PaceCase {
  const char* typed;
  bool accepted;
};

TEST(CrawlPaceTest, ConnectionsFromOneToThirtyTwo) {
  const PaceCase cases[] = {{"1", true},   {"4", true},   {"32", true}, {"0", false},
                            {"33", false}, {"-1", false}, {"", false},  {"4x", false},
                            {" 4", false}, {"4.0", false}};
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const PaceResult<int> parsed = ParseConnections(c.typed);
    EXPECT_EQ(parsed.HasValue(), c.accepted);
    if (parsed) {
      EXPECT_EQ(*parsed, std::stoi(c.typed));
    }
  }
  EXPECT_FALSE(CheckConnections(0));
  EXPECT_EQ(*CheckConnections(kMaxConnections), 32);
}

TEST(CrawlPaceTest, RateIsZeroOrFromAHundredthToAThousand) {
  const PaceCase cases[] = {{"0", true},    {"2", true},      {"0.5", true},   {"0.01", true},
                            {"1000", true}, {"0.001", false}, {"1001", false}, {"-2", false},
                            {"", false},    {".5", false},    {"5.", false},   {"1e2", false},
                            {"inf", false}, {"nan", false},   {"2/s", false},  {"1.2.3", false}};
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const PaceResult<double> parsed = ParseMaxRate(c.typed);
    EXPECT_EQ(parsed.HasValue(), c.accepted);
    if (parsed) {
      EXPECT_EQ(*parsed, std::stod(c.typed));
    }
  }
  EXPECT_FALSE(CheckMaxRate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(CheckMaxRate(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace corvanel::crawler::testing
