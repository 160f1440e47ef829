#pragma once

#include <filesystem>

#include "win32/MainWindow.h"

namespace corvanel::win32 {

// Shows what a run looks like without the internet: starts the sample site
// and the stand-in submission interface on 127.0.0.1, types their address and
// token into the window and pushes; the push log goes to a temporary folder.
// With `readyFile` given, that file is made once the run has ended (a
// screenshot can be taken then) and the window closes once it is removed
// again. Errors go to a message box; the exit code is 0 on success.
int RunDemo(const std::filesystem::path& readyFile, MainWindowSettings settings);

}  // namespace corvanel::win32
