/*
 * Runs `push` for the sites of one configuration file, checks that file, and stores a site's
 * secret in the keychain. Load does the shared work of run and check: it finds and reads the file,
 * builds for each chosen site an argument line with its secrets, and collects problems as it goes.
 * RunConfigCheck reports what Load found; RunSites goes on only when there is no problem, parses
 * each line again and hands it to RunPush. With several jobs, worker threads share an atomic
 * index, one result slot per site and a mutex around the console.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "cli/Commands.h"
#include "cli/DailySchedule.h"
#include "cli/DidYouMean.h"
#include "cli/Keychain.h"
#include "cli/SiteConfig.h"
#include "text/Paths.h"

// run, config check, secret set: the sites of a configuration file.
namespace corvanel::cli {
namespace {

// Gives nothing for a folder, pipe or device as well as for a missing file, so a secret's file has
// to be a regular file too. An empty file is no failure: it gives an empty string.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return bytes.str();
}

// A site ready to run: its push line with the secrets in it.
struct ReadySite {
  // Points into the config.sites of the Loaded that holds this ReadySite, so it must not outlive
  // that Loaded; a copied Loaded would still point into the first one.
  const ConfiguredSite* site = nullptr;
  // Starts as the site's own arguments; Load appends the secrets, then --log-dir and --report
  // where the table has none. Secrets from the environment or the keychain stand here in plain
  // text, so no message may print the whole line.
  std::vector<text::Utf8Text> args;
  std::filesystem::path logDir;
  std::filesystem::path report;
};

struct Loaded {
  std::filesystem::path file;
  SiteConfig config;
  std::vector<ConfigProblem> problems;  // the file's and every site's, in file order
  std::vector<ReadySite> sites;
};

std::vector<std::string> SiteNames(const SiteConfig& config) {
  std::vector<std::string> names;
  for (const ConfiguredSite& site : config.sites) names.push_back(site.name);
  return names;
}

// The environment a site's push runs in: the token only as the file says,
// never from CORVANEL_TOKEN, so a site that names IndexNow alone pushes to
// IndexNow alone.
CliEnvironment SiteEnvironment(const CliEnvironment& environment) {
  // A copy, so the caller's environment keeps its own lookup. Load reads secrets named by variable
  // through that original lookup, so a table may still name CORVANEL_TOKEN on purpose; only the
  // site's push no longer sees it.
  CliEnvironment site = environment;
  const auto getEnv = environment.getEnv;
  site.getEnv = [getEnv](std::string_view name) -> std::optional<text::Utf8Text> {
    if (name == "CORVANEL_TOKEN" || !getEnv) return std::nullopt;
    return getEnv(name);
  };
  return site;
}

// The problem CLI11 found in a site's line, on the key the option came from.
ConfigProblem OptionProblem(const ConfiguredSite& site, const std::string& message) {
  // npos means that no option has matched yet; the problem then stays on the site's own place,
  // with the site's name in front.
  std::size_t best = std::string::npos;
  ConfigProblem problem{site.place, "sites." + site.name + ": " + message};
  for (const auto& [option, key] : site.optionKeys) {
    const std::size_t at = message.find(option);
    // The longest option named (--sitemap-limit, not --sitemap).
    if (at != std::string::npos && (best == std::string::npos || option.size() > best)) {
      // A match must end where the option's name ends. In "--sitemap-limit: ..." the key for
      // --sitemap matches at 0 and ends at 9, where a '-' follows, so it is passed over and
      // --sitemap-limit gets the problem whatever the order of the keys.
      const std::size_t end = at + option.size();
      if (end < message.size() &&
          (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '-')) {
        continue;
      }
      best = option.size();
      problem = {key.second, "'" + key.first + "': " + message};
    }
  }
  return problem;
}

// The configuration file, read and checked as far as can be before anything
// is sent: its syntax, keys and types, its permissions, each site's secrets
// and each site's push line as push would parse it.
Loaded Load(const std::optional<text::Utf8Text>& configFile,
            const std::vector<text::Utf8Text>& only, const std::optional<text::Utf8Text>& logDir,
            const CliEnvironment& environment) {
  // Problems are gathered while the work goes on, so that one run names them together. Only a file
  // that is not found or not readable ends it early, since nothing can be checked without its
  // text.
  Loaded loaded;
  const ScheduleEnvironment surroundings{environment.getEnv};
  if (configFile.has_value()) {
    loaded.file = text::PathFromUtf8(*configFile);
  } else {
    // Without --config the first candidate that exists is taken whole; a later one is neither
    // merged in nor looked at. A path given with --config skips this search, and the read below
    // reports it when it is missing.
    const std::vector<std::filesystem::path> candidates = DefaultConfigFiles(surroundings);
    std::error_code error;
    for (const std::filesystem::path& candidate : candidates) {
      if (std::filesystem::exists(candidate, error)) {
        loaded.file = candidate;
        break;
      }
    }
    if (loaded.file.empty()) {
      std::string names;
      for (const std::filesystem::path& candidate : candidates) {
        names += (names.empty() ? "" : " or ") + text::PathToUtf8(candidate);
      }
      loaded.problems.push_back(
          {{}, "no configuration file: neither " + names + " exists (--config names one)"});
      return loaded;
    }
  }
  const std::optional<std::string> text = ReadFile(loaded.file);
  if (!text.has_value()) {
    loaded.problems.push_back({{}, "cannot read the file"});
    return loaded;
  }

  // Built for its push subcommand alone, which gives ReadSiteConfig the options that push really
  // has to read the file's keys against.
  CommandLine names(environment);
  loaded.config = ReadSiteConfig(*text, *names.App().get_subcommand("push"));
  loaded.problems = loaded.config.problems;
  if (loaded.config.namesSecrets && OthersMayChange(loaded.file)) {
    loaded.problems.insert(
        loaded.problems.begin(),
        {{},
         "others can change this file, and it names secrets: make it yours alone with: chmod "
         "go-w " +
             PrintableUtf8(text::PathToUtf8(loaded.file))});
  }

  const std::vector<std::string> known = SiteNames(loaded.config);
  for (const text::Utf8Text& name : only) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      loaded.problems.push_back({{},
                                 "--site: no site '" + PrintableUtf8(name) + "' in the file" +
                                     DidYouMeanNote(name, known)});
    }
  }

  const CliEnvironment siteEnvironment = SiteEnvironment(environment);
  // Walks the file's sites, not `only`, so sites come in file order and a name given twice is
  // loaded once. With a and b in the file, `--site b --site a --site b` gives a, then b.
  for (const ConfiguredSite& site : loaded.config.sites) {
    if (!only.empty() && std::find(only.begin(), only.end(), site.name) == only.end()) continue;
    ReadySite ready;
    ready.site = &site;
    ready.args = site.args;
    for (const SiteSecret& secret : site.secrets) {
      const std::string key =
          secret.fileOption == "--token-file" ? std::string("token") : std::string("key");
      switch (secret.from) {
        case SiteSecret::From::kFile:
          // Read here only to learn early whether it can be read. The bytes are dropped and push
          // gets the path, so the secret itself stays out of the argument line.
          if (!ReadFile(text::PathFromUtf8(secret.reference)).has_value()) {
            loaded.problems.push_back(
                {secret.place, key + "_file: cannot read " + PrintableUtf8(secret.reference)});
          }
          ready.args.insert(ready.args.end(), {secret.fileOption, secret.reference});
          break;
        case SiteSecret::From::kEnvironment: {
          const std::optional<text::Utf8Text> value =
              environment.getEnv ? environment.getEnv(secret.reference) : std::nullopt;
          // A variable that is set but empty counts as not set, or push would be handed an empty
          // secret.
          if (!value.has_value() || value->empty()) {
            loaded.problems.push_back({secret.place, key + "_env: the environment variable " +
                                                         PrintableUtf8(secret.reference) +
                                                         " is not set"});
          } else {
            ready.args.insert(ready.args.end(), {secret.option, *value});
          }
          break;
        }
        case SiteSecret::From::kKeychain: {
          const auto value = KeychainRead(site.name, secret.target);
          // There are two layers: a failed Expected carries the keychain's error, while an empty
          // optional means it answered but holds nothing for this site and target. Only past both
          // tests may `**value` be used.
          if (!value) {
            loaded.problems.push_back({secret.place, key + "_keychain: " + value.Error()});
          } else if (!value->has_value()) {
            loaded.problems.push_back({secret.place, key + "_keychain: no secret for site '" +
                                                         site.name + "', target '" + secret.target +
                                                         "' in " + KeychainName() +
                                                         " (corvanel-cli secret set " + site.name +
                                                         " " + secret.target + " stores it)"});
          } else {
            ready.args.insert(ready.args.end(), {secret.option, **value});
          }
          break;
        }
      }
    }
    // Every site's log folder and a report of its own, beside its log.
    ready.logDir = site.logDir.has_value() ? text::PathFromUtf8(*site.logDir)
                   : logDir.has_value()    ? text::PathFromUtf8(*logDir)
                                           : environment.defaultLogDir;
    // Added only when the table names no folder, so that the option does not stand twice on the
    // line. The table's folder goes before run's --log-dir, and that before the default.
    if (!site.logDir.has_value()) {
      ready.args.insert(ready.args.end(), {"--log-dir", text::PathToUtf8(ready.logDir)});
    }
    ready.report = site.report.has_value()
                       ? text::PathFromUtf8(*site.report)
                       : ready.logDir / text::PathFromUtf8(site.name + "-report.jsonl");
    // A site named shop with the log folder /var/log/c gets /var/log/c/shop-report.jsonl. The name
    // in it keeps apart the reports of sites that share a folder.
    if (!site.report.has_value()) {
      ready.args.insert(ready.args.end(), {"--report", text::PathToUtf8(ready.report)});
    }
    std::error_code error;
    // The folder is not created here, so it has to exist before the run. The problem goes to the
    // key that set it, or to the site's own place when the folder came from elsewhere.
    if (!std::filesystem::is_directory(ready.logDir, error)) {
      const auto key = site.optionKeys.find("--log-dir");
      loaded.problems.push_back({key != site.optionKeys.end() ? key->second.second : site.place,
                                 "sites." + site.name + ": the log folder " +
                                     PrintableUtf8(text::PathToUtf8(ready.logDir)) +
                                     " is not a folder"});
    }

    // The line as push parses it: ranges, forms and exclusions of options
    // (a site without an address is named as such already).
    CommandLine check(siteEnvironment);
    // A trial parse, under the site's environment so that it meets the same conditions as the real
    // one in RunSites. Without --site it would only repeat the missing address as a second
    // mistake.
    if (std::find(ready.args.begin(), ready.args.end(), "--site") != ready.args.end()) {
      try {
        check.Parse(ready.args);
      } catch (const CLI::ParseError& parseError) {
        loaded.problems.push_back(OptionProblem(site, parseError.what()));
      }
    }
    loaded.sites.push_back(std::move(ready));
  }
  std::stable_sort(loaded.problems.begin(), loaded.problems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) {
                     return std::pair(a.place.line, a.place.column) <
                            std::pair(b.place.line, b.place.column);
                   });
  // A mistake in [defaults] is found once for every site: named once.
  const auto same = [](const ConfigProblem& a, const ConfigProblem& b) {
    return a.place.line == b.place.line && a.place.column == b.place.column &&
           a.message == b.message;
  };
  loaded.problems.erase(std::unique(loaded.problems.begin(), loaded.problems.end(), same),
                        loaded.problems.end());
  return loaded;
}

// Every problem, one line each: FILE:LINE:COLUMN: what.
void WriteProblems(const Loaded& loaded, Console& console) {
  const std::string file = PrintableUtf8(text::PathToUtf8(loaded.file));
  for (const ConfigProblem& problem : loaded.problems) {
    std::string line = file.empty() ? std::string("corvanel-cli") : file;
    if (problem.place.line > 0) {
      line += ":" + std::to_string(problem.place.line) + ":" + std::to_string(problem.place.column);
    }
    console.Err(line + ": " + problem.message);
  }
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string ResultWords(int code) {
  switch (code) {
    case kExitOk:
      return "ok";
    case kExitFailed:
      return "failed";
    case kExitUsage:
      return "bad input";
    case kExitStopped:
      return "stopped";
    default:
      return "exit " + std::to_string(code);
  }
}

// The worse of two exit codes: stopped, then bad input, then failed.
int Worse(int a, int b) {
  // Gravity is ranked apart from the codes' numbers, and a code not named here ranks with stopped.
  // Worse(1, 2) compares ranks 1 and 2 and gives 2; on a tie `a` stays, so RunSites keeps the
  // earlier site's code.
  const auto rank = [](int code) {
    return code == kExitOk ? 0 : code == kExitFailed ? 1 : code == kExitUsage ? 2 : 3;
  };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace

// CLI11 writes the parsed values straight into `args`, so `args` has to live for as long as `app`
// parses. The same holds for the two functions below.
CLI::App* AddRunCommand(CLI::App& app, RunArgs& args) {
  CLI::App* command = app.add_subcommand(
      "run",
      "Push every site of the configuration file (sites.toml), or the sites named, one after "
      "the other or several at once; then one summary table.");
  command->add_option("--config", args.config,
                      "The configuration file (default: ~/.config/corvanel/sites.toml, then "
                      "/etc/corvanel/sites.toml; on Windows %APPDATA%\\corvanel\\sites.toml, "
                      "then %PROGRAMDATA%\\corvanel\\sites.toml)");
  // CLI11 lets an option that fills a vector take several words in a row; allow_extra_args(false)
  // holds each --site to one name.
  command
      ->add_option("--site", args.sites,
                   "Push only this site of the file (its name in [sites.NAME]); repeat for more")
      ->type_name("NAME")
      ->allow_extra_args(false);
  command->add_option("--jobs", args.jobs, "Push this many sites at once (1 to 16)")
      ->capture_default_str()
      ->check(CLI::Range(1, 16));
  command->add_option("--log-dir", args.logDir,
                      "The log folder of every site that names none (default: the program's "
                      "own, shared with the window)");
  command->footer(
      "Each site runs as `corvanel-cli push` with the options its table names; its report goes "
      "to NAME-report.jsonl in its log folder unless it names one. Exit codes: the worst of the "
      "sites': 0 every site's URLs accepted or already done, 1 a site had a URL failed or not "
      "sent, 2 a mistake in the file (nothing is sent then), 130 stopped.");
  return command;
}

CLI::App* AddConfigCommand(CLI::App& app, ConfigArgs& args) {
  CLI::App* command = app.add_subcommand(
      "config", "Check the configuration file: every mistake with its line and column.");
  CLI::App* check = command->add_subcommand(
      "check",
      "Read the configuration file as run would, find its secrets, and name every mistake with "
      "its line and column; nothing is fetched or sent.");
  check->add_option("--config", args.config, "The configuration file (default: as for run)");
  // Makes a bare `config` a usage error, since the command does nothing without `check`.
  command->require_subcommand(1);
  check->footer("Exit codes: 0 no mistake, 2 a mistake (each on a line of its own).");
  return command;
}

CLI::App* AddSecretCommand(CLI::App& app, SecretArgs& args) {
  CLI::App* command =
      app.add_subcommand("secret", "Keep a site's secret in the system's keychain.");
  CLI::App* set = command->add_subcommand(
      "set",
      "Store the secret of a site's target, read from standard input (one line, not shown as "
      "it is typed), in the keychain: the secret service on Linux, the Credential Manager on "
      "Windows; the configuration names it with token_keychain = true (key_keychain for "
      "IndexNow and Bing).");
  set->add_option("SITE", args.site, "The site's name in the configuration file ([sites.NAME])")
      ->required();
  set->add_option("TARGET", args.target, "interface, indexnow or bing")
      ->required()
      ->check(CLI::IsMember(TargetNames()));
  command->require_subcommand(1);
  set->footer("Exit codes: 0 stored, 1 the keychain refused, 2 no secret given.");
  return command;
}

// Gives Load no site names and no log folder, so every site is checked, and one without a folder
// of its own is checked against the default, even if run is later given another with --log-dir.
int RunConfigCheck(const ConfigArgs& args, Console& console, const CliEnvironment& environment) {
  const Loaded loaded = Load(args.config, {}, std::nullopt, environment);
  if (!loaded.problems.empty()) {
    WriteProblems(loaded, console);
    return kExitUsage;
  }
  const std::size_t count = loaded.config.sites.size();
  console.Out(PrintableUtf8(text::PathToUtf8(loaded.file)) + ": " + std::to_string(count) +
              (count == 1 ? " site" : " sites") + ", no mistake found");
  return kExitOk;
}

// Reads no configuration file, so a secret can be stored before a table names its site. Load asks
// the keychain by the same pair, site and target, so both must be spelled as in the file.
int RunSecretSet(const SecretArgs& args, Console& console, const CliEnvironment& environment) {
  if (environment.in == nullptr) {
    console.Err("corvanel-cli secret set: no standard input to read the secret from");
    return kExitUsage;
  }
  // The prompt needs both the real std::cin and a terminal on the output; another input stream
  // gets none.
  if (&*environment.in == &std::cin && environment.outIsTerminal) {
    console.Err("secret for " + args.site + " " + args.target + ":");
  }
  const std::optional<text::Utf8Text> secret = ReadSecretLine(*environment.in);
  if (!secret.has_value() || secret->empty()) {
    console.Err("corvanel-cli secret set: no secret on standard input");
    return kExitUsage;
  }
  const Expected<bool, text::Utf8Text> stored = KeychainStore(args.site, args.target, *secret);
  if (!stored) {
    console.Err("corvanel-cli secret set: " + stored.Error());
    return kExitFailed;
  }
  console.Out("stored in " + KeychainName() + " for site '" + PrintableUtf8(args.site) +
              "', target '" + args.target + "'");
  return kExitOk;
}

int RunSites(const RunArgs& args, Console& console, const CliEnvironment& environment) {
  const Loaded loaded = Load(args.config, args.sites, args.logDir, environment);
  // A problem in one loaded site holds back the others too, so a mistake cannot leave the file
  // half pushed.
  if (!loaded.problems.empty()) {
    WriteProblems(loaded, console);
    console.Err("corvanel-cli run: nothing was sent (corvanel-cli config check names the same)");
    return kExitUsage;
  }

  const CliEnvironment siteEnvironment = SiteEnvironment(environment);
  struct Outcome {
    int code = kExitOk;
    std::chrono::steady_clock::duration time{};
  };
  // Sized before any thread starts and not resized after. Each index is handled by one thread, so
  // the slots need no lock.
  std::vector<Outcome> outcomes(loaded.sites.size());
  std::mutex writing;
  // One site's push, as `push` runs it: on the shared console one site at a
  // time, or into a console of its own, written out whole when it ends, when
  // several run at once.
  const auto runSite = [&](std::size_t index, Console& siteConsole) {
    const ReadySite& ready = loaded.sites[index];
    const auto start = std::chrono::steady_clock::now();
    CommandLine line(siteEnvironment);
    try {
      line.Parse(ready.args);
      outcomes[index].code = RunPush(line.Args().push, siteConsole, siteEnvironment);
    } catch (const CLI::ParseError& error) {  // checked by Load already
      siteConsole.Err("corvanel-cli run: " + ready.site->name + ": " + error.what());
      outcomes[index].code = kExitUsage;
    }
    // Set after a push and after a parse error alike; a site skipped because of a stop keeps
    // Outcome's zero.
    outcomes[index].time = std::chrono::steady_clock::now() - start;
  };
  const auto heading = [&](std::size_t index) {
    const ReadySite& ready = loaded.sites[index];
    const auto address = std::find(ready.args.begin(), ready.args.end(), "--site");
    return "== " + ready.site->name + " (" +
           (address + 1 < ready.args.end() ? PrintableUtf8(*(address + 1)) : std::string()) + ")";
  };

  // No more workers than sites: --jobs 4 gives 2 for two sites, and 1 for a single site, which
  // then takes the plain loop and writes straight to the console. With no site it is 0, and the
  // table has only its head.
  const std::size_t jobs =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(args.jobs, 1)), loaded.sites.size());
  if (jobs <= 1) {
    for (std::size_t i = 0; i < loaded.sites.size(); ++i) {
      // Asked before each site starts. The sites left are marked stopped, because Outcome begins
      // as kExitOk and the table would otherwise call them done.
      if (environment.stop.stop_requested()) {
        outcomes[i].code = kExitStopped;
        continue;
      }
      console.Err(heading(i));
      runSite(i, console);
    }
  } else {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (std::size_t worker = 0; worker < jobs; ++worker) {
      workers.emplace_back([&] {
        // Each step of `next` hands an index out once. With three sites and two workers, 0, 1 and
        // 2 are each pushed by one of them, and the values 3 and 4 end the two loops.
        for (std::size_t i = next++; i < loaded.sites.size(); i = next++) {
          if (environment.stop.stop_requested()) {
            outcomes[i].code = kExitStopped;
            continue;
          }
          std::ostringstream out, err;
          {
            Console own(out, err, false, Console::OutPace::kEveryLine);
            // Stamped and coloured when written out, below.
            ConsoleStyle style = console.Style();
            style.stamp = {};
            style.colour = false;
            own.SetStyle(std::move(style));
            runSite(i, own);
          }
          // Taken only after the push has ended, so pushes run side by side and just the writing
          // waits its turn. It keeps a heading together with its site's lines.
          const std::lock_guard lock(writing);
          console.Err(heading(i));
          std::istringstream outLines(out.str()), errLines(err.str());
          // All output lines go first, then all error lines: the order within each stream is kept,
          // the order between the two is not.
          for (std::string text; std::getline(outLines, text);) console.Out(text);
          for (std::string text; std::getline(errLines, text);) console.Err(text);
        }
      });
    }
    // The table below reads `outcomes` without a lock, so every worker has to be finished first.
    for (std::thread& worker : workers) worker.join();
  }

  // One table for all of them.
  std::size_t width = 4;
  for (const ReadySite& ready : loaded.sites) width = std::max(width, ready.site->name.size());
  console.Err(Padded("site", width) + "  " + Padded("result", 14) + "  " + Padded("time", 7) +
              "  report");
  int worst = kExitOk;
  for (std::size_t i = 0; i < loaded.sites.size(); ++i) {
    // Rounded down: a push of 59.9 seconds shows as 59 s.
    const long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(outcomes[i].time).count());
    console.Err(
        Padded(loaded.sites[i].site->name, width) + "  " +
        Padded(ResultWords(outcomes[i].code) + " (" + std::to_string(outcomes[i].code) + ")", 14) +
        "  " + Padded(std::to_string(seconds) + " s", 7) + "  " +
        PrintableUtf8(text::PathToUtf8(loaded.sites[i].report)));
    worst = Worse(worst, outcomes[i].code);
  }
  return worst;
}

}  // namespace corvanel::cli
