#include "app/CoreFiles.h"

#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace corvanel::app {

void ForbidCoreFiles() {
  const struct rlimit none {};
  (void)setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
  // Also keeps the process from being attached to and read by the user's
  // other programs, and from being dumped by a core handler that ignores
  // the limit.
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace corvanel::app
