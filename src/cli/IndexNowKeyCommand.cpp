#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "submit/IndexNow.h"

namespace corvanel::cli {

CLI::App* AddIndexNowKeyCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "indexnow-key",
      "Print a new random IndexNow key, and the name and content of the file the site must "
      "serve at its root for it.");
  command->footer("Exit code: 0.");
  return command;
}

int RunIndexNowKey(Console& console) {
  // Asked for by its owner, so shown in full: on standard output alone, the
  // key first, so a script can take the first line.
  const std::string key = submit::NewIndexNowKey();
  console.Out(key);
  console.Out("file name: " + key + ".txt");
  console.Out("file content: " + key);
  console.Err(
      "Put that file at the root of the site, so that https://YOUR-SITE/" + key +
      ".txt answers with the key, then push with --indexnow-key and the key (or serve the file "
      "elsewhere on the site and give its address with --key-location).");
  return kExitOk;
}

}  // namespace corvanel::cli
