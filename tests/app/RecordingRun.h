#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/RunContract.h"
#include "app/RunReport.h"
#include "text/Codepage.h"

namespace corvanel::app {

// A run's input whose values can be changed at any time (also from inside a
// call), and a listener that writes down what the run tells, in order, as
// readable UTF-8 lines:
//   "phase crawling", "found 4", "progress 1/4", "success 1", "push 1", "quota 9",
//   "activity 下午,03:07:09|...", "refused site", "sitemap fatal|<message>".
// URL outcomes are kept apart, in order.
class RecordingRun final : public RunInput, public RunListener {
 public:
  text::Text site;
  text::Text token;
  text::Text depth = "5";
  // Called after each activity entry was recorded, with its message (UTF-8).
  std::function<void(const std::string&)> onActivity;

  text::Text Site() const override { return Locked(site); }
  text::Text Token() const override { return Locked(token); }
  text::Text Depth() const override { return Locked(depth); }

  void OnInputRefused(InputProblem problem) override {
    Record(problem == InputProblem::kSiteWithoutHttp ? "refused site" : "refused token");
  }
  void OnPhase(RunPhase phase) override {
    static constexpr const char* kNames[] = {"crawling", "walking", "ended"};
    Record(std::string("phase ") + kNames[static_cast<int>(phase)]);
  }
  void OnCounter(Counter changed, const RunCounters& now) override {
    switch (changed) {
      case Counter::kFound:
        return Record("found " + std::to_string(now.found));
      case Counter::kProgress:
        return Record("progress " + std::to_string(now.succeeded) + "/" +
                      std::to_string(now.found));
      case Counter::kSucceeded:
        return Record("success " + std::to_string(now.succeeded));
      case Counter::kPushed:
        return Record("push " + std::to_string(now.pushed));
      case Counter::kRemainingQuota:
        return Record("quota " + std::to_string(now.remainingQuota));
    }
  }
  void OnActivity(const text::Text& timeText, const text::Text& message) override {
    const std::string utf8 = text::AnsiToUtf8(message);
    Record("activity " + text::AnsiToUtf8(timeText) + "|" + utf8);
    if (onActivity) onActivity(utf8);
  }
  void OnUrlDone(const UrlOutcome& outcome) override {
    const std::lock_guard lock(m_mutex);
    m_outcomes.push_back(outcome);
  }
  void OnSitemapProblem(const crawler::SitemapProblem& problem, Severity severity) override {
    Record(std::string("sitemap ") + (severity == Severity::kFatal ? "fatal|" : "warning|") +
           problem.message);
  }

  std::vector<std::string> Events() const {
    const std::lock_guard lock(m_mutex);
    return m_events;
  }
  void ClearEvents() {
    const std::lock_guard lock(m_mutex);
    m_events.clear();
  }
  std::vector<UrlOutcome> Outcomes() const {
    const std::lock_guard lock(m_mutex);
    return m_outcomes;
  }
  // "URL outcome" per URL, such as "http://s/1 accepted".
  std::vector<std::string> OutcomeKinds() const {
    std::vector<std::string> kinds;
    for (const UrlOutcome& outcome : Outcomes()) {
      kinds.push_back(text::AnsiToUtf8(outcome.url) + " " + std::string(OutcomeName(outcome.kind)));
    }
    return kinds;
  }

 private:
  text::Text Locked(const text::Text& value) const {
    const std::lock_guard lock(m_mutex);
    return value;
  }
  void Record(std::string event) {
    const std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
  }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;
  std::vector<UrlOutcome> m_outcomes;
};

}  // namespace corvanel::app
