#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/Text.h"

namespace CLI {
class App;
}

// sites.toml: the sites one `corvanel-cli run` pushes, each as the `push`
// command line it stands for. A site's keys are push's options (`skip_days`
// for --skip-days), its source and its targets; `[defaults]` holds keys for
// every site. Secrets are named, never written: a file, an environment
// variable or the keychain.
namespace corvanel::cli {

// Where in the file a key or a value is.
struct ConfigPlace {
  int line = 0;
  int column = 0;
};

struct ConfigProblem {
  ConfigPlace place;  // line 0: the file as a whole
  text::Utf8Text message;
};

// A secret a target needs, and where it comes from.
struct SiteSecret {
  enum class From { kFile, kEnvironment, kKeychain };
  std::string target;      // "interface", "indexnow", "bing"
  std::string option;      // push's option that takes it by value ("--token")
  std::string fileOption;  // and by file ("--token-file")
  From from = From::kFile;
  text::Utf8Text reference;  // the file or the variable's name; empty for the keychain
  ConfigPlace place;
};

struct ConfiguredSite {
  std::string name;
  ConfigPlace place;
  // "push" and its options, secrets left out.
  std::vector<text::Utf8Text> args;
  std::vector<SiteSecret> secrets;
  // The key each option came from, to name it in a problem found later.
  std::map<std::string, std::pair<std::string, ConfigPlace>> optionKeys;
  std::optional<text::Utf8Text> logDir;  // its own log_dir
  std::optional<text::Utf8Text> report;  // its own report
};

struct SiteConfig {
  std::vector<ConfiguredSite> sites;
  std::vector<ConfigProblem> problems;  // every mistake found, in file order
  bool namesSecrets = false;
};

// Reads `text` (the file's bytes) against push's options. Never raises.
SiteConfig ReadSiteConfig(std::string_view text, const CLI::App& push);

// The targets a site may name, and the names of their secrets' keys.
std::vector<std::string> TargetNames();

}  // namespace corvanel::cli
