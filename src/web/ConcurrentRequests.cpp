#include "web/ConcurrentRequests.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <utility>

#include "web/CurlExchange.h"
#include "web/RequestForm.h"

namespace corvanel::web {

using Clock = std::chrono::steady_clock;

struct ConcurrentRequests::Handles {
  CURLM* multi = nullptr;   // holds the connections every request here shares
  std::vector<CURL*> idle;  // transfer handles of ended requests, kept for their caches

  ~Handles() {
    for (CURL* easy : idle) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

// One request in flight: what it was asked with and how far it got.
struct ConcurrentRequests::Slot {
  std::uint64_t tag = 0;
  SessionSettings settings;  // a fresh request object's, as a pooled one has them
  PreparedRequest prepared;
  WebResponse response;
  CURL* easy = nullptr;
  std::unique_ptr<CurlExchange> exchange;
};

ConcurrentRequests::ConcurrentRequests(WebRequestOptions options)
    : m_options(std::move(options)),
      m_stop(m_options.stopToken),
      m_template(std::make_unique<RequestTemplate>(m_options)),
      m_handles(std::make_unique<Handles>()),
      m_wake(m_stop, [this] {
        if (m_handles->multi != nullptr) curl_multi_wakeup(m_handles->multi);
      }) {
  InitialiseCurl();
  m_handles->multi = curl_multi_init();
}

ConcurrentRequests::~ConcurrentRequests() {
  // Each exchange leaves the multi handle before the handles go.
  for (std::unique_ptr<Slot>& slot : m_active) {
    slot->exchange.reset();
    if (slot->easy != nullptr) curl_easy_cleanup(slot->easy);
  }
}

std::size_t ConcurrentRequests::Pending() const { return m_active.size() + m_ended.size(); }

void ConcurrentRequests::Start(std::uint64_t tag, std::string_view url) {
  auto slot = std::make_unique<Slot>();
  slot->tag = tag;
  try {
    slot->response.headers = m_options.headers;
    slot->response.cookies = m_options.cookies;
    if (!AcceptsUrl(url, slot->response)) {
      m_ended.push_back(Ended{tag, std::move(slot->response)});
      return;
    }
    CURL* easy = nullptr;
    if (!m_handles->idle.empty()) {
      easy = m_handles->idle.back();
      m_handles->idle.pop_back();
    } else if (m_handles->multi != nullptr) {
      easy = curl_easy_init();
    }
    if (easy == nullptr) {  // no transfer handle: nothing else is written, as WebRequest does
      slot->response.failure = RequestFailure::kOther;
      m_ended.push_back(Ended{tag, std::move(slot->response)});
      return;
    }
    slot->easy = easy;
    m_template->Prepare(url, slot->settings, slot->prepared, slot->response);
    slot->exchange =
        std::make_unique<CurlExchange>(easy, m_handles->multi, slot->settings, slot->prepared.wire);
    if (!slot->exchange->Start()) {
      Finish(std::move(slot));
      return;
    }
    m_active.push_back(std::move(slot));
  } catch (const std::bad_alloc&) {
    WebResponse failed;
    failed.failure = RequestFailure::kOutOfMemory;
    if (slot->easy != nullptr) {
      slot->exchange.reset();
      m_handles->idle.push_back(slot->easy);
    }
    m_ended.push_back(Ended{tag, std::move(failed)});
  }
}

void ConcurrentRequests::Finish(std::unique_ptr<Slot> slot) {
  try {
    FinishResponse(slot->exchange->Take(), m_options.autoMergeCookies, slot->response);
  } catch (const std::bad_alloc&) {
    // A response that memory cannot hold fails alone.
    slot->response = WebResponse{};
    slot->response.failure = RequestFailure::kOutOfMemory;
  }
  slot->exchange.reset();
  m_handles->idle.push_back(slot->easy);
  slot->easy = nullptr;
  m_ended.push_back(Ended{slot->tag, std::move(slot->response)});
}

void ConcurrentRequests::Drive(Clock::time_point until) {
  CURLM* multi = m_handles->multi;
  const auto finishWhere = [&](auto ended) {
    for (std::size_t i = 0; i < m_active.size();) {
      if (ended(*m_active[i])) {
        std::unique_ptr<Slot> slot = std::move(m_active[i]);
        m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(i));
        Finish(std::move(slot));
      } else {
        ++i;
      }
    }
  };
  const auto failAll = [&] {
    finishWhere([](Slot& slot) {
      slot.exchange->Abort(TransportError{TransportErrorCode::kOther, "the transfer loop failed"});
      return true;
    });
  };
  for (;;) {
    if (m_stop.stop_requested()) return;
    if (!m_active.empty()) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) return failAll();
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        // A redirect's next hop goes on in the same slot.
        finishWhere([&](Slot& slot) { return slot.easy == easy && slot.exchange->HopDone(code); });
      }
      const Clock::time_point now = Clock::now();
      finishWhere([&](Slot& slot) { return slot.exchange->ClocksRanOut(now); });
    }
    if (!m_ended.empty()) return;
    const Clock::time_point now = Clock::now();
    if (now >= until) return;
    // The shortest wait any request in flight asks for, never past `until`.
    std::chrono::milliseconds wait = CurlExchange::kIdlePoll;
    for (const std::unique_ptr<Slot>& slot : m_active) {
      wait = std::min(wait, slot->exchange->PollInterval());
    }
    if (until - now < wait) {
      wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
      return failAll();
    }
  }
}

std::vector<ConcurrentRequests::Ended> ConcurrentRequests::Wait(Clock::time_point until) {
  if (m_handles->multi == nullptr) {
    // No multi handle: every request ended in Start, unable to run.
    return std::exchange(m_ended, {});
  }
  if (m_ended.empty()) Drive(until);
  if (m_stop.stop_requested()) {
    // What was cut off is no response: nothing is given, and nothing stays pending.
    for (std::unique_ptr<Slot>& slot : m_active) {
      slot->exchange.reset();
      m_handles->idle.push_back(slot->easy);
    }
    m_active.clear();
    m_ended.clear();
    return {};
  }
  return std::exchange(m_ended, {});
}

}  // namespace corvanel::web
