#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/RunTarget.h"
#include "cli/Commands.h"

namespace CLI {
class App;
}

// The places `push` sends to, one row each, in the order a run walks them.
// A new target is a file pair in src/app and a row here, with its options
// (declared by the row, kept in PushArgs).
namespace corvanel::cli {

// What a row makes of the arguments: its target, none when its options were
// not given, or what is wrong with them (a usage error, without the
// command's name).
struct TargetFromArgs {
  std::shared_ptr<const app::RunTarget> target;
  std::string error;
};

struct PushTargetRow {
  std::string_view name;    // app::RunTarget::Name
  std::string_view label;   // what its summary lines begin with; empty: the interface's
  std::string_view secret;  // the options that give its token or key, for a person
  // `args` with every secret already read from its file.
  TargetFromArgs (*make)(const PushArgs& args);
  // Declares the target's options on push.
  void (*options)(CLI::App& push, PushArgs& args, const CliEnvironment& environment);
};

std::span<const PushTargetRow> PushTargetTable();

// Every target's options, in the table's order.
void AddTargetOptions(CLI::App& push, PushArgs& args, const CliEnvironment& environment);

// The label of the target of this name ("IndexNow"); empty for the interface
// and for a name the table lacks.
std::string_view TargetLabel(std::string_view name);
// The target of this name as a sentence names it: "the interface", "the
// fast channel", "IndexNow".
std::string TargetInWords(std::string_view name);
// The options that give the target's token or key ("--bing-key or
// --bing-key-file"); empty for a name the table lacks.
std::string_view SecretOptions(std::string_view name);

}  // namespace corvanel::cli
