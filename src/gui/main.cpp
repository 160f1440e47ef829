#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/BuildSettings.h"
#include "app/CoreFiles.h"
#include "app/PushLogFolder.h"
#include "gui/DemoScreenshot.h"
#include "gui/DemoWindow.h"
#include "gui/DesktopUpdatePrompt.h"
#include "gui/InputMemory.h"
#include "gui/Program.h"
#include "gui/ProgramIcon.h"
#include "gui/QtTranslation.h"
#include "text/Numbers.h"

namespace {

using corvanel::gui::StartUpSettings;

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const QByteArray variable(name.data(), static_cast<qsizetype>(name.size()));
  if (!qEnvironmentVariableIsSet(variable.constData())) return std::nullopt;
  return qEnvironmentVariable(variable.constData()).toStdString();
}

// The build settings, injected here and nowhere else.
StartUpSettings SettingsFromBuild() {
  namespace build = corvanel::build;
  StartUpSettings settings;
  corvanel::window::ApplyBuildValues(
      {build::kVersionNumber, build::kUpdateHost, build::kSupportContact, build::kSubmitEndpoint,
       build::kMakerSiteName, build::kMakerSiteAddress},
      EnvironmentVariable, settings, settings.window);
  settings.pushLogFolder = corvanel::app::DefaultPushLogFolder(
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(), EnvironmentVariable);
  return settings;
}

constexpr std::string_view kDemoScreenshotOption = "demo-screenshot";

// The screenshot needs no display: without a platform chosen, it uses the
// offscreen one. Read before the application exists, which fixes the platform.
bool AsksForDemoScreenshot(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument.starts_with("--") && argument.substr(2).starts_with(kDemoScreenshotOption)) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The window holds the token it reads from the keychain or its box.
  corvanel::app::ForbidCoreFiles();
  if (AsksForDemoScreenshot(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("Corvanel");
  QApplication::setApplicationVersion(corvanel::build::kVersionText);
  QApplication::setWindowIcon(corvanel::gui::ProgramIcon());
  // Qt's own texts (the Yes and No buttons) in the user's language.
  QTranslator qtTexts;
  corvanel::gui::InstallQtTranslation(qtTexts, QLocale::system());

  QCommandLineParser parser;
  parser.setApplicationDescription("Corvanel: pushes a site's page addresses to a search engine.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption demoScreenshot(
      QString::fromUtf8(kDemoScreenshotOption.data(), kDemoScreenshotOption.size()),
      "Push the built-in sample site to a stand-in interface on 127.0.0.1 and write the "
      "window to <png> instead of starting normally.",
      "png");
  parser.addOption(demoScreenshot);
  const QCommandLineOption demo(
      "demo",
      "Start as usual, but with the update endpoint, a sample site and a stand-in interface "
      "on 127.0.0.1; prints the site and token to type.");
  const QCommandLineOption demoPages(
      "demo-pages", "With --demo: a site of <n> addresses instead of the sample site.", "n", "0");
  const QCommandLineOption demoUpdate("demo-offer-update",
                                      "With --demo: the update endpoint offers a newer version.");
  const QCommandLineOption demoState(
      "demo-state", "With --demo: append what the window shows at each step to <file>.", "file");
  parser.addOptions({demo, demoPages, demoUpdate, demoState});
  parser.process(application);

  StartUpSettings settings = SettingsFromBuild();
  if (parser.isSet(demoScreenshot)) {
    return corvanel::gui::RunDemoScreenshot(parser.value(demoScreenshot),
                                            std::move(settings.window));
  }
  if (parser.isSet(demo)) {
    corvanel::gui::DemoWindowOptions options;
    options.pages = parser.value(demoPages).toInt();
    options.offerUpdate = parser.isSet(demoUpdate);
    options.stateFile = parser.value(demoState);
    // The download address is only shown: it leads nowhere.
    corvanel::gui::DesktopUpdatePrompt prompt(
        [](const QUrl& url) { QTextStream(stdout) << "download: " << url.toString() << Qt::endl; });
    return corvanel::gui::RunDemoWindow(options, std::move(settings), prompt);
  }

  settings.window.memory = corvanel::gui::InputMemory::ForUser("Corvanel");
  corvanel::gui::DesktopUpdatePrompt prompt;
  return corvanel::gui::RunProgram(std::move(settings), prompt);
}
