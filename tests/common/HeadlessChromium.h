#pragma once

// A page looked at by a real browser: Debian's Chromium, headless, with a
// profile of its own that is thrown away, and nothing that reaches out
// (no background networking, updates or sync). POSIX only.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "loopback/TempDir.h"

namespace corvanel::testing_fixtures {

struct BrowserRun {
  int code = -1;
  std::string out;  // what the browser wrote to standard output (the DOM with --dump-dom)
  std::string log;  // its log on standard error
};

inline std::optional<std::filesystem::path> ChromiumProgram() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(candidate, X_OK) == 0) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

// Runs the browser on `page` with `what` (--dump-dom, --screenshot=FILE...).
// Paths go in single quotes: the tests' temporary folders hold no quote.
inline BrowserRun RunChromium(const std::filesystem::path& page,
                              const std::vector<std::string>& what) {
  BrowserRun run;
  const std::optional<std::filesystem::path> program = ChromiumProgram();
  if (!program) return run;
  loopback::TempDir profile;
  std::string command = "timeout 120 '" + program->string() + "' --headless --disable-gpu" +
                        " --no-first-run --disable-background-networking" +
                        " --disable-component-update --disable-sync --enable-logging=stderr" +
                        " --v=0 --user-data-dir='" + profile.Path().string() + "'";
  // The sandbox needs a user namespace that root is not given here.
  if (geteuid() == 0) command += " --no-sandbox";
  for (const std::string& argument : what) command += " '" + argument + "'";
  const std::filesystem::path log = profile.Path() / "stderr.txt";
  command += " 'file://" + page.string() + "' 2>'" + log.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.out.append(buffer, got);
  }
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = loopback::ReadFileBytes(log);
  return run;
}

// The lines of a browser's log that say the page did not render cleanly:
// a console message, a resource that failed to load.
inline std::vector<std::string> PageProblems(const std::string& log) {
  std::vector<std::string> problems;
  const std::regex problem("CONSOLE|Failed to load|Not allowed to load|net::ERR_");
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (std::regex_search(line, problem)) problems.push_back(line);
    start = end + 1;
  }
  return problems;
}

// How many pixels of the PNG `image` have the colour "#RRGGBB", by
// ImageMagick's histogram; -1 when it cannot be read.
inline long PixelsOfColour(const std::filesystem::path& image, const std::string& colour) {
  const std::string command =
      "convert '" + image.string() + "' -format %c histogram:info:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string histogram;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    histogram.append(buffer, got);
  }
  if (pclose(pipe) != 0) return -1;
  const std::regex line("([0-9]+): \\([^)]*\\) " + colour, std::regex::icase);
  long pixels = 0;
  for (std::sregex_iterator it(histogram.begin(), histogram.end(), line), end; it != end; ++it) {
    pixels += std::stol((*it)[1]);
  }
  return pixels;
}

}  // namespace corvanel::testing_fixtures
