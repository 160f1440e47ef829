#pragma once

// A process that holds a secret (the token, a key, a proxy's password) makes
// no core file: one would carry the secret to whoever reads the dump. One
// file per platform (CoreFiles_posix.cpp, CoreFiles_win32.cpp).
namespace corvanel::app {

// From now on no core file is written, nor may another process of the same
// user read this one's memory (on Linux: not dumpable, a core file limit of
// 0). Windows has no such switch for one process; there it does nothing.
void ForbidCoreFiles();

}  // namespace corvanel::app
