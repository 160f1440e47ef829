#pragma once

#include <gtest/gtest.h>

#include "loopback/LoopbackServer.h"

// The loopback server serves HTTPS only where the build has OpenSSL, which
// the Windows build has not. Tests that need it are skipped there, saying so.
#define CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS()                   \
  if (!::corvanel::loopback::LoopbackServer::HttpsAvailable()) \
  GTEST_SKIP() << "needs the loopback server's HTTPS, which this build has not (no OpenSSL)"

namespace corvanel::testing_fixtures {

// For a fixture that holds an HTTPS server: HTTPS where it is served, else
// HTTP, so that the fixture is made and its SetUp can skip the test.
inline loopback::Scheme HttpsWhereAvailable() {
  return loopback::LoopbackServer::HttpsAvailable() ? loopback::Scheme::kHttps
                                                    : loopback::Scheme::kHttp;
}

}  // namespace corvanel::testing_fixtures
