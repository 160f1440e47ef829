#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/Clock.h"
#include "app/DateLocale.h"
#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "update/VersionCheck.h"
#include "web/Proxy.h"

// The program's start-up order and its settings, whichever toolkit shows the
// window.
namespace corvanel::window {

// What the window needs besides its toolkit's own settings.
struct WindowSettings {
  // The submission interface and how runs reach the network; the endpoint
  // also starts the address line.
  app::EngineSettings engine;
  // The endpoint that the address line shows instead, when not empty: a demo
  // pushes to a stand-in on 127.0.0.1 but shows the window as its users see it.
  std::string shownEndpoint;
  // What every Start does: crawl the site, keep sending after "over quota",
  // no retries, one URL per request.
  app::RunPlan plan;
  // The date names of activity time texts (上午/下午 on a Chinese system).
  app::DateLocale dateLocale = app::DateLocale::English();
  // The hyperlink label's caption and target (UTF-8).
  std::string makerSiteName;
  std::string makerSiteAddress;

  // The endpoint the address line shows.
  const std::string& ShownEndpoint() const {
    return shownEndpoint.empty() ? engine.submitEndpoint : shownEndpoint;
  }
};

struct StartUpSettings {
  update::VersionCheckSettings versionCheck;
  // Where the daily push log files live.
  std::filesystem::path pushLogFolder;
};

// The build's settings (UTF-8), as the program's main() hands them over.
struct BuildValues {
  double programVersion = 0;
  std::string_view updateHost;
  std::string_view supportContact;
  std::string_view submitEndpoint;
  std::string_view makerSiteName;
  std::string_view makerSiteAddress;
};

// The settings of a start from the build's values, with the user's own date
// names, and every request through the proxies the environment names, as
// curl reads them.
void ApplyBuildValues(const BuildValues& build, const web::EnvironmentLookup& environment,
                      StartUpSettings& startUp, WindowSettings& window);

// The state that outlives every run: the clock and the push log. Destroying it
// is the exit clean-up.
class ProgramState {
 public:
  explicit ProgramState(const std::filesystem::path& pushLogFolder);
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  app::PushLog& PushLog() { return m_pushLog; }
  const app::Clock& Clock() const { return m_clock; }

 private:
  app::SystemClock m_clock;
  app::PushLog m_pushLog;
};

// Start-up up to the window, in order: the program-wide state, then the
// version check, which may ask the user to update. Nothing when the user
// declined the update: the program then ends with exit code 0 and makes no
// window. The toolkit goes on with the window, shown centred, whose making
// loads today's push log, and its message loop.
std::unique_ptr<ProgramState> StartUp(const StartUpSettings& settings,
                                      update::UpdatePrompt& prompt);

}  // namespace corvanel::window
