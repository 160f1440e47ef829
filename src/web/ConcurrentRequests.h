#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

#include "web/WebRequest.h"

namespace corvanel::web {

class RequestTemplate;

// Several requests in flight at once, each sent and read exactly as
// WebRequest sends and reads it (the same bytes, redirects, limits and
// time-outs), all driven from the one thread that calls Wait. No thread
// waits on a connection of its own: one wait serves every request in flight,
// which is what makes many small pages cheap. The requests share the set's
// open connections; each request in flight has one of its own.
class ConcurrentRequests {
 public:
  struct Ended {
    std::uint64_t tag = 0;
    WebResponse response;
  };

  // Every request is made with `options` but for its address. Of them,
  // `httpObject` is not used (the set's own connections serve instead), the
  // bytes of `bodyBytes` must outlive the set, and asking `stopToken` to stop
  // ends every request at once: Wait then gives them no more.
  explicit ConcurrentRequests(WebRequestOptions options = {});
  ~ConcurrentRequests();

  ConcurrentRequests(const ConcurrentRequests&) = delete;
  ConcurrentRequests& operator=(const ConcurrentRequests&) = delete;

  // Starts a request for `url`, known by `tag`. A request that ends at once
  // (a refused address, no transfer handle) is given by the next Wait.
  void Start(std::uint64_t tag, std::string_view url);

  // Requests started and not yet given back by Wait.
  std::size_t Pending() const;

  // Drives the transfers until at least one request has ended, `until` has
  // passed or the stop was asked for, and gives every request that has ended
  // by then, in the order they ended. A failed transfer is an ended request
  // with its failure; only a lack of memory for the list itself is raised.
  std::vector<Ended> Wait(
      std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

 private:
  struct Handles;
  struct Slot;

  void Finish(std::unique_ptr<Slot> slot);
  void Drive(std::chrono::steady_clock::time_point until);

  const WebRequestOptions m_options;
  const std::stop_token m_stop;
  // The options prepared once: most addresses need only their own parts made.
  std::unique_ptr<RequestTemplate> m_template;
  std::unique_ptr<Handles> m_handles;
  std::vector<std::unique_ptr<Slot>> m_active;
  std::vector<Ended> m_ended;
  std::stop_callback<std::function<void()>> m_wake;  // last: it uses m_handles
};

}  // namespace corvanel::web
