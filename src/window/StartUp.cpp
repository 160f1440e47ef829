#include "window/StartUp.h"

#include "text/Codepage.h"

namespace corvanel::window {

void ApplyBuildValues(const BuildValues& build, const web::EnvironmentLookup& environment,
                      StartUpSettings& startUp, WindowSettings& window) {
  startUp.versionCheck.programVersion = build.programVersion;
  startUp.versionCheck.updateHost = build.updateHost;
  startUp.versionCheck.supportContact = text::Utf8ToAnsi(build.supportContact);
  window.engine.submitEndpoint = build.submitEndpoint;
  window.dateLocale = app::DateLocale::User();
  window.makerSiteName = build.makerSiteName;
  window.makerSiteAddress = build.makerSiteAddress;
  const web::ProxySettings proxy = web::ProxyFromEnvironment(environment);
  window.engine.transport.proxy = proxy;
  startUp.versionCheck.transport.proxy = proxy;
}

ProgramState::ProgramState(const std::filesystem::path& pushLogFolder)
    : m_pushLog(pushLogFolder, m_clock) {}

std::unique_ptr<ProgramState> StartUp(const StartUpSettings& settings,
                                      update::UpdatePrompt& prompt) {
  auto state = std::make_unique<ProgramState>(settings.pushLogFolder);
  if (update::VersionCheck(settings.versionCheck, prompt) ==
      update::VersionCheckOutcome::kUpdateDeclined) {
    return nullptr;
  }
  return state;
}

}  // namespace corvanel::window
