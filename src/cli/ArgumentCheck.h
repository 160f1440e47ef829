#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/Text.h"

namespace CLI {
class App;
}

namespace corvanel::cli {

// The first command or long option of `args` that `app` does not know, as
// the one line that says so, with the nearest known name when one is at
// most two edits away ("corvanel-cli push: unknown option --stie (did you
// mean --site?)"); or a missing command. nullopt when every name is known
// (values are CLI11's to judge). Option values are never shown.
std::optional<std::string> UnknownArgument(const CLI::App& app,
                                           std::span<const text::Utf8Text> args);

// `help` and `help COMMAND...` as the --help they stand for; other
// arguments as they are.
std::vector<text::Utf8Text> WithHelpCommand(std::span<const text::Utf8Text> args);

}  // namespace corvanel::cli
