#pragma once

#include <string>

#include "text/Expected.h"

// Value-or-error for the layers under RegexObject (the engine wrapper and its
// helpers); RegexObject itself keeps the convention of false, 0 and empty text.
namespace corvanel::regex {

enum class ErrorCode {
  kInvalidPattern,   // the pattern does not compile
  kPatternTooLarge,  // the pattern is valid but beyond the engine's size or nesting limits
  kMatchLimit,       // backtracking went past the match limit
  kMemoryLimit,      // backtracking needed more depth, heap or JIT stack than allowed
  kEngineFailure     // anything else the engine reports (out of memory, bad UTF-8)
};

struct Error {
  ErrorCode code;
  std::string message;  // the engine's own words, for logs only
};

template <typename T>
using Result = Expected<T, Error>;

}  // namespace corvanel::regex
