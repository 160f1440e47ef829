#include "LimitedChild.h"

namespace corvanel::crawler::testing {

std::string LimitedChildUnavailable() {
  return "a child process under an address-space limit needs fork() and setrlimit(RLIMIT_AS), "
         "which Windows has not";
}

ChildEnd RunUnderAddressSpaceLimit(std::uint64_t, const std::function<int()>&) { return {}; }

}  // namespace corvanel::crawler::testing
