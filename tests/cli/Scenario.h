#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Expected.h"

// An end-to-end command-line scenario read from a small text file: the site,
// the stand-in interface's answers, the push log, standard input, the
// arguments and what must come out. tests/cli/scenarios/README.md describes
// the format; this is its one reader.
namespace corvanel::cli::scenarios {

// One page of the scenario's site.
struct Page {
  std::string path;  // "/about.html"
  int status = 200;
  std::string contentType;
  std::string body;
};

// One scripted answer of the stand-in interface.
struct Answer {
  bool close = false;  // close the connection without answering
  int status = 200;
  std::string contentType;  // empty: none sent
  std::string body;
};

// What standard output or standard error must hold.
struct ExpectedText {
  enum class Match {
    kExact,      // these bytes exactly
    kUnordered,  // the same lines, in any order
    kIncludes    // these lines among others, in this order
  };
  Match match = Match::kExact;
  std::string bytes;
};

struct Scenario {
  std::string about;
  std::vector<Page> pages;  // none: no site is served
  // The real stand-in interface (token and quota) or scripted answers; at
  // most one of the two.
  std::optional<std::string> standInToken;
  int standInQuota = 10;
  std::vector<Answer> answers;
  std::vector<std::pair<std::string, std::string>> files;  // name below {files}, bytes
  std::map<std::string, std::string> environment;
  std::optional<std::string> pushLog;  // today's push log before the run
  std::string stdinBytes;
  std::vector<std::string> command;  // the arguments after the program's name

  int exitCode = 0;
  std::optional<ExpectedText> out;
  std::optional<ExpectedText> err;
  std::optional<std::string> pushLogAfter;
  // The bodies of the requests the interface received, in order.
  std::optional<std::vector<std::string>> submitted;

  // The stand-in IndexNow endpoint (the key it takes) or its scripted answers.
  std::optional<std::string> indexNowKey;
  std::vector<Answer> indexNowAnswers;
  std::optional<std::string> indexNowLog;       // today's IndexNow ledger before the run
  std::optional<std::string> indexNowLogAfter;  // and after it
  std::optional<std::vector<std::string>> indexNowSubmitted;
  // Files below {files} after the run: name, bytes.
  std::vector<std::pair<std::string, std::string>> filesAfter;

  bool HasInterface() const { return standInToken.has_value() || !answers.empty(); }
  bool HasIndexNow() const { return indexNowKey.has_value() || !indexNowAnswers.empty(); }
};

// "FILE:LINE: what is wrong".
struct ScenarioError {
  std::string message;
};

// Reads one scenario; `fileName` is what error messages call the file.
// Placeholders ({site}, {endpoint}, {indexnow}, {logdir}, {files}) stay in the texts:
// they are known only when the scenario runs (see Fill).
Expected<Scenario, ScenarioError> ParseScenario(std::string_view fileName, std::string_view text);

// The placeholders' values, by name without the braces.
using Placeholders = std::map<std::string, std::string, std::less<>>;
// `text` with every known placeholder replaced by its value.
std::string Fill(std::string_view text, const Placeholders& values);

// The scenario files of `folder` ("*.scenario"), sorted by name.
std::vector<std::filesystem::path> ScenarioFiles(const std::filesystem::path& folder);

}  // namespace corvanel::cli::scenarios
