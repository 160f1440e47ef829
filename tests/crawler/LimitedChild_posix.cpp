#include "LimitedChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace corvanel::crawler::testing {
namespace {

// The process's mapped size now, from /proc; 0 when unknown.
std::uint64_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

}  // namespace

std::string LimitedChildUnavailable() { return {}; }

ChildEnd RunUnderAddressSpaceLimit(std::uint64_t extraBytes, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    const rlim_t limit = MappedBytes() + extraBytes;
    const rlimit bound{limit, limit};
    if (MappedBytes() == 0 || setrlimit(RLIMIT_AS, &bound) != 0) _exit(3);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return {};
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace corvanel::crawler::testing
