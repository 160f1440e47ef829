#pragma once

#include <string>

#include "text/Expected.h"

// Value-or-error for the application layer's own operations (starting the
// demo's servers); the run itself keeps the system's convention of raising
// nothing and reporting by result.
namespace corvanel::app {

struct AppError {
  enum class Code {
    kCannotListen,  // no loopback port could be opened
    kCannotWrite    // a file could not be created or written
  };
  Code code = Code::kCannotListen;
  std::string message;  // for a person, UTF-8
};

template <typename T>
using Result = Expected<T, AppError>;

}  // namespace corvanel::app
