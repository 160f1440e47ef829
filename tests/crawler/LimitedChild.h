#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A function run in a child process under an address-space limit, one file
// per platform (LimitedChild_posix.cpp, LimitedChild_win32.cpp).
namespace corvanel::crawler::testing {

// Empty where the platform can run a limited child; else why it cannot.
std::string LimitedChildUnavailable();

struct ChildEnd {
  bool exited = false;  // false: ended by a signal, or could not start
  int code = 0;         // the exit code, or the signal
};

// Runs `body` in a child whose address space may grow by `extraBytes`
// beyond what this process maps now; the child exits with what `body`
// returns (3 when the limit could not be set).
ChildEnd RunUnderAddressSpaceLimit(std::uint64_t extraBytes, const std::function<int()>& body);

}  // namespace corvanel::crawler::testing
