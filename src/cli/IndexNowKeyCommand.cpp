#include "cli/Commands.h"
#include "submit/IndexNow.h"

namespace corvanel::cli {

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
