// corvanel-cli-docs FORMAT DATE FILE: writes corvanel-cli's manual page
// (man), or its bash or zsh completion (bash, zsh), into FILE. Run by the
// build, never installed.
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/BuildSettings.h"
#include "cli/Cli.h"

int main(int argc, char** argv) {
  using namespace corvanel;
  if (argc != 4) {
    std::cerr << "usage: corvanel-cli-docs man|bash|zsh DATE FILE\n";
    return cli::kExitUsage;
  }
  const std::string_view format = argv[1];
  cli::CliEnvironment environment;
  environment.submitEndpoint = build::kSubmitEndpoint;
  environment.versionText = build::kVersionText;
  environment.docsDate = argv[2];
  if (format == "man") {
    environment.docs = cli::DocFormat::kManPage;
  } else if (format == "bash") {
    environment.docs = cli::DocFormat::kBashCompletion;
  } else if (format == "zsh") {
    environment.docs = cli::DocFormat::kZshCompletion;
  } else {
    std::cerr << "corvanel-cli-docs: unknown format " << format << "\n";
    return cli::kExitUsage;
  }
  std::ofstream file(argv[3], std::ios::binary);
  const std::vector<std::string> none;
  const int code = cli::Run(none, file, std::cerr, environment);
  file.close();
  if (!file) {
    std::cerr << "corvanel-cli-docs: cannot write " << argv[3] << "\n";
    return 1;
  }
  return code;
}
