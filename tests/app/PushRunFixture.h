#pragma once

// The fixture of the push run's tests: a four-page site on a loopback server,
// today's push log in a temporary folder, a fixed clock and a recording run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <thread>

#include "RecordingRun.h"
#include "app/DateTimeFormat.h"
#include "app/InterfaceChannel.h"
#include "app/PushEngine.h"
#include "app/RunReport.h"
#include "app/RunTexts.h"
#include "common/FixedClock.h"
#include "demo/StandInInterface.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"

namespace corvanel::app::testing_run {

using demo::StandInInterface;
using loopback::LoopbackServer;
using loopback::ReadFileBytes;
using loopback::RecordedRequest;
using loopback::Response;
using std::chrono::milliseconds;
using testing_fixtures::FixedClock;

inline const std::string kTime = "下午,03:07:09";
inline const std::string kStartPush = "开始推送";
inline const std::string kAccepted = "推送成功";
inline const std::string kFailed = "推送失败";
inline const std::string kDoneToday = "今日已推送成功,无需重复提交";

inline std::string Activity(const std::string& url, const std::string& what) {
  return "activity " + kTime + "|" + url + what;
}

inline std::string LinksPage(std::initializer_list<std::string_view> hrefs) {
  std::string html = "<html><body>";
  for (std::string_view href : hrefs) html.append("<a href=\"").append(href).append("\">x</a>");
  return html + "</body></html>";
}

inline DateLocale ChineseDesignators() {
  DateLocale locale = DateLocale::English();
  locale.am = text::Utf8ToAnsi("上午");
  locale.pm = text::Utf8ToAnsi("下午");
  return locale;
}

inline Response Json(std::string body) { return Response::Ok(std::move(body), "application/json"); }

// A target's part of a run's summary; an empty one when the run had none.
inline const TargetSummary& TargetOf(const RunSummary& summary, std::string_view name) {
  static const TargetSummary kNone{};
  const TargetSummary* found = summary.Target(name);
  return found != nullptr ? *found : kNone;
}
inline const TargetSummary& InterfaceOf(const RunSummary& summary) {
  return TargetOf(summary, "interface");
}
inline const TargetSummary& IndexNowOf(const RunSummary& summary) {
  return TargetOf(summary, "indexnow");
}

// A site of four pages: the home page links a, b and c; a links d.
class PushEngineTest : public testing::Test {
 protected:
  PushEngineTest() {
    m_site.Route("/", [](const RecordedRequest&) {
      return Response::Ok(LinksPage({"/a.html", "/b.html", "/c.html"}));
    });
    m_site.Route("/a.html",
                 [](const RecordedRequest&) { return Response::Ok(LinksPage({"/d.html"})); });
    m_front.site = Site();
    m_front.token = "tok";
    m_front.depth = "1";
  }

  std::string Site() const { return m_site.Origin() + "/"; }
  std::string Page(std::string_view name) const { return m_site.Url("/" + std::string(name)); }

  // A stand-in interface that accepts the token "tok".
  StandInInterface& StandIn(int quota = 10) {
    m_standIn = std::move(StandInInterface::Start({.token = "tok", .dailyQuota = quota}).Value());
    return *m_standIn;
  }
  // A stand-in that answers from a script instead.
  StandInInterface& Scripted(std::vector<Response> answers) {
    m_standIn = std::move(StandInInterface::Start({.script = std::move(answers)}).Value());
    return *m_standIn;
  }

  // An engine whose runs crawl the site, or walk `urls` when given.
  PushEngine& Engine(std::string endpoint, std::optional<text::TextList> urls = {}) {
    RunPlan plan;
    if (urls.has_value()) plan.source = ListSource{std::move(*urls)};
    return Engine(std::move(endpoint), std::move(plan));
  }
  PushEngine& Engine(std::string endpoint, RunPlan plan) {
    m_plan = std::move(plan);
    m_engine = std::make_unique<PushEngine>(m_log, m_clock, ChineseDesignators(),
                                            EngineSettings{.submitEndpoint = std::move(endpoint)});
    m_engine->LoadPushLog(m_front);
    return *m_engine;
  }
  // A run of the engine with the plan it was made with.
  RunSummary Push(std::stop_token stop = {}) {
    return m_engine->PushRun(m_front, m_plan, m_front, std::move(stop));
  }

  void SeedPushLog(std::string_view bytes) { loopback::WriteFileBytes(m_log.FileName(), bytes); }

  loopback::TempDir m_temp;
  FixedClock m_clock{CalendarToAutomationDate(2024, 3, 1, 15, 7, 9)};
  PushLog m_log{m_temp.Path(), m_clock};
  LoopbackServer m_site;
  RecordingRun m_front;
  RunPlan m_plan;
  std::unique_ptr<StandInInterface> m_standIn;
  std::unique_ptr<PushEngine> m_engine;
};

// The messages of the activity entries, in order.
inline std::vector<std::string> ActivityMessages(const std::vector<std::string>& events) {
  const std::string prefix = "activity " + kTime + "|";
  std::vector<std::string> messages;
  for (const std::string& event : events) {
    if (event.starts_with(prefix)) messages.push_back(event.substr(prefix.size()));
  }
  return messages;
}
}  // namespace corvanel::app::testing_run
