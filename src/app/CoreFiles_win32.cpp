#include "app/CoreFiles.h"

namespace corvanel::app {

// Windows writes no dump of a crashed program unless its user or
// administrator asked for dumps (Windows Error Reporting's LocalDumps), and
// offers no switch for one process to refuse them.
void ForbidCoreFiles() {}

}  // namespace corvanel::app
