#pragma once

#include <optional>
#include <string>

#include "text/Expected.h"

namespace corvanel::history {

struct HistoryError {
  enum class Code {
    kCannotOpen,   // the file cannot be opened or created (a folder that cannot be written)
    kDamaged,      // not a database, or a damaged one
    kNewerSchema,  // written by a newer version of the program: left alone
    kBusy,         // other processes held it longer than the busy timeout
    kFailed        // anything else: a full disk, an input or output error
  };
  Code code = Code::kFailed;
  std::string message;  // for a person, UTF-8
};

template <typename T>
using Result = Expected<T, HistoryError>;

// What an operation without a value returns: nothing when it succeeded.
using Problem = std::optional<HistoryError>;

}  // namespace corvanel::history
