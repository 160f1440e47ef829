#include <CLI/CLI.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "cli/Commands.h"
#include "cli/OptionGroups.h"
#include "demo/DemoSite.h"
#include "demo/StandInBing.h"
#include "demo/StandInIndexNow.h"
#include "demo/StandInInterface.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"
#include "text/Numbers.h"

namespace corvanel::cli {
namespace {

int DemoError(Console& console, std::string_view message) {
  console.Err("corvanel-cli demo: " + std::string(message));
  return kExitFailed;
}

}  // namespace

CLI::App* AddDemoCommand(CLI::App& app, DemoArgs& args) {
  CLI::App* demo = app.add_subcommand(
      "demo",
      "Serve a sample site and a stand-in submission interface on 127.0.0.1 and push the site "
      "to it, with a temporary push log: no internet needed.");
  AddDepth(*demo, args.depth);
  demo->add_option("--quota", args.quota, "The stand-in interface's daily quota")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  demo->add_flag("--serve", args.serve,
                 "Only serve them, with stand-ins of IndexNow and Bing, printing their "
                 "addresses, the token and the keys, until stopped (Ctrl+C): for pushing to "
                 "them from the window or another corvanel-cli");
  demo->footer("Exit codes: as push's (corvanel-cli help push).");
  return demo;
}

int RunDemo(const DemoArgs& args, Console& console, const CliEnvironment& environment) {
  app::Result<std::unique_ptr<demo::StandInInterface>> standIn =
      demo::StandInInterface::Start({.dailyQuota = args.quota});
  if (!standIn) return DemoError(console, standIn.Error().message);
  app::Result<std::unique_ptr<demo::DemoSite>> site = demo::DemoSite::Start();
  if (!site) return DemoError(console, site.Error().message);

  // Today's push log of the demo lives and dies with it, apart from the
  // program's own.
  std::optional<loopback::TempDir> logDir;
  try {
    logDir.emplace();
  } catch (const std::exception& error) {
    return DemoError(console, std::string("no temporary folder for the push log: ") + error.what());
  }

  const demo::DemoSite& demoSite = *site.Value();
  const demo::StandInInterface& interface = *standIn.Value();
  if (args.serve) {
    // Every target a push can have, so that one push tries them all.
    app::Result<std::unique_ptr<demo::StandInIndexNow>> indexNow = demo::StandInIndexNow::Start();
    if (!indexNow) return DemoError(console, indexNow.Error().message);
    app::Result<std::unique_ptr<demo::StandInBing>> bing = demo::StandInBing::Start();
    if (!bing) return DemoError(console, bing.Error().message);
    // Machine-readable on standard output, one "name value" line each.
    console.Out("site " + demoSite.Address());
    console.Out("endpoint " + interface.Endpoint());
    console.Out("token " + interface.Token());
    console.Out("indexnow-endpoint " + indexNow.Value()->Endpoint());
    console.Out("indexnow-key " + indexNow.Value()->Key());
    console.Out("bing-endpoint " + bing.Value()->Endpoint());
    console.Out("bing-key " + bing.Value()->Key());
    while (!environment.stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    console.Err("demo: stopped; the stand-in took " + std::to_string(interface.Requests().size()) +
                " submissions, the IndexNow stand-in " +
                std::to_string(indexNow.Value()->RequestCount()) + ", the Bing stand-in " +
                std::to_string(bing.Value()->RequestCount()));
    return kExitOk;
  }
  console.Err("demo: sample site " + demoSite.Address() + " (" +
              std::to_string(demoSite.PageAddresses().size()) + " pages)");
  console.Err("demo: stand-in submission interface " + interface.Endpoint() + " (daily quota " +
              std::to_string(args.quota) + ")");

  HeadlessRun run;
  run.site = text::Utf8ToAnsi(demoSite.Address());
  run.token = text::Utf8ToAnsi(interface.Token());
  run.depth = text::FormatInteger(args.depth);
  run.endpoint = interface.Endpoint();
  run.logDir = logDir->Path();
  // As a push from the command line: retries, and nothing sent after "over quota".
  run.plan.persistence = app::Persistence::kStopSending;
  run.plan.retryDelays = environment.retryDelays;
  return PushHeadless(std::move(run), console, environment);
}

}  // namespace corvanel::cli
