#pragma once

#include <QString>

#include "gui/Program.h"
#include "update/VersionCheck.h"

namespace corvanel::gui {

struct DemoWindowOptions {
  // 0: the sample site. Otherwise a site of this many addresses: a home
  // page that links to all the others.
  int pages = 0;
  // The update endpoint offers a newer version, so start-up asks first.
  bool offerUpdate = false;
  // Where to write what the window shows at each step (for checks under a
  // real display); empty: nowhere.
  QString stateFile;
};

// The program as a user meets it, with the internet replaced by 127.0.0.1:
// the update endpoint, the site and the submission interface are served in
// this process, and their address and token are printed to type in. Start-up
// runs as usual (version check, the remembered input of earlier demo runs,
// kept apart from the user's own), then the message loop until the window is
// closed. The push log goes to a temporary folder. The exit code; errors go
// to standard error. Needs a QApplication.
int RunDemoWindow(const DemoWindowOptions& options, StartUpSettings settings,
                  update::UpdatePrompt& prompt);

}  // namespace corvanel::gui
