#include <iostream>
#include <stop_token>
#include <string>
#include <vector>

#include "app/BuildSettings.h"
#include "app/PushLogFolder.h"
#include "cli/Cli.h"
#include "cli/Process.h"

int main(int argc, char** argv) {
  using namespace corvanel;
  cli::RunStop stop;
  const cli::InterruptStop interrupt(stop);
  cli::UseUtf8Console();

  cli::CliEnvironment environment;
  environment.submitEndpoint = build::kSubmitEndpoint;
  environment.versionText = build::kVersionText;
  environment.getEnv = &cli::EnvironmentVariable;
  environment.defaultLogDir = app::DefaultPushLogFolder(cli::ProgramDir(), environment.getEnv);
  environment.in = &std::cin;
  environment.errIsTerminal = cli::StandardErrorIsTerminal();
  environment.outIsTerminal = cli::StandardOutputIsTerminal();
  environment.stop = stop.Token();
  environment.runStop = &stop;

  const std::vector<std::string> args = cli::ProcessArguments(argc, argv);
  return cli::Run(args, std::cout, std::cerr, environment);
}
