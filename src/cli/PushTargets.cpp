/*
 * Ties the push command's options to the targets that a list can be sent to. Each target is one
 * row of a constant table: a name, a label for messages, the options that give its secret, a
 * function that builds it and a function that registers its options. Registration comes first and
 * binds the options to fields of PushArgs; after parsing, the builders read those fields. A
 * builder's result has three forms: a target, a null target with an error text, or an empty value
 * when the target was not asked for. The lookups at the end search the same table by name.
 */
#include "cli/PushTargets.h"

#include <CLI/CLI.hpp>

#include <array>

#include "app/BingTarget.h"
#include "app/FastChannel.h"
#include "app/IndexNowTarget.h"
#include "app/InterfaceChannel.h"
#include "submit/Bing.h"
#include "submit/IndexNow.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kTokenOptions = "--token, --token-file or CORVANEL_TOKEN";

// Unlike the other builders this one has no empty or error result, and it does not look at the
// token. A caller that must do without the interface has to decide that itself.
TargetFromArgs Interface(const PushArgs& args) {
  return {app::InterfaceChannel::Make(args.batch), {}};
}

void InterfaceOptions(CLI::App& push, PushArgs& args, const CliEnvironment& environment) {
  // No default is shown for the token anywhere, so --help never prints one.
  CLI::Option* token =
      push.add_option("--token", args.token, "The interface's access token for the site");
  CLI::Option* tokenFile =
      push.add_option("--token-file", args.tokenFile,
                      "Read the token from this file (its first line), instead of --token");
  // One call is enough: CLI11 records an exclusion on both options, so giving both is a parse
  // error in either order.
  token->excludes(tokenFile);
  push.add_option("--endpoint", args.endpoint,
                  "The submission interface (default: " + environment.submitEndpoint + ")");
  // The default shown in the help is the value args.batch holds at this moment, so it must be set
  // before the options are registered. The fast channel uses the same field.
  push.add_option("--batch", args.batch,
                  "Send this many addresses per request to the interface, one per line (1 to "
                  "2000)")
      ->capture_default_str()
      ->check(CLI::Range(1, 2000));
}

// No value means that --fast was not given, which is no error. Turning the channel off is done by
// leaving the option out, since the range check rejects --fast 0.
TargetFromArgs Fast(const PushArgs& args) {
  if (!args.fast.has_value()) return {};
  return {std::make_shared<const app::FastChannel>(*args.fast, args.batch), {}};
}

void FastOptions(CLI::App& push, PushArgs& args, const CliEnvironment&) {
  push.add_option("--fast", args.fast,
                  "Also send the first N addresses of the list that the fast-indexing channel "
                  "has not taken today to it (the interface's own small daily quota, 10 by "
                  "default), in batches as --batch says")
      ->check(CLI::Range(1, 100000));
}

// Only indexNowKey decides whether there is a key, so one read from --indexnow-key-file must
// already be in that field when this runs.
TargetFromArgs IndexNow(const PushArgs& args) {
  if (!args.indexNowKey.has_value()) {
    // Without a key, an option that only makes sense with one is reported instead of being
    // silently ignored. If both are given, the message names --indexnow-endpoint, the first in
    // this list.
    for (const auto& [given, name] :
         {std::pair{args.indexNowEndpoint.has_value(), "--indexnow-endpoint"},
          std::pair{args.keyLocation.has_value(), "--key-location"}}) {
      if (given)
        return {nullptr, std::string(name) + " needs --indexnow-key or --indexnow-key-file"};
    }
    return {};
  }
  if (!submit::IsValidIndexNowKey(*args.indexNowKey)) {
    return {nullptr,
            "--indexnow-key: a key is 8 to 128 characters of a-z, A-Z, 0-9 and - (the "
            "indexnow-key command makes one)"};
  }
  return {std::make_shared<const app::IndexNowTarget>(
              *args.indexNowKey, args.keyLocation.value_or(""),
              args.indexNowEndpoint.value_or(std::string(submit::kIndexNowEndpoint))),
          {}};
}

void IndexNowOptions(CLI::App& push, PushArgs& args, const CliEnvironment&) {
  // No default or value is ever shown for the key, as for the token.
  CLI::Option* key = push.add_option(
      "--indexnow-key", args.indexNowKey,
      "Also push the list to IndexNow with this key (see the indexnow-key command); without a "
      "token, only to IndexNow");
  CLI::Option* keyFile = push.add_option(
      "--indexnow-key-file", args.indexNowKeyFile,
      "Read the IndexNow key from this file (its first line), instead of --indexnow-key");
  key->excludes(keyFile);
  // These two need a key from either option; IndexNow() says so.
  push.add_option(
      "--indexnow-endpoint", args.indexNowEndpoint,
      "The IndexNow endpoint (default: " + std::string(submit::kIndexNowEndpoint) + ")");
  push.add_option("--key-location", args.keyLocation,
                  "Where the site serves the key file (default: the site's root, KEY.txt)");
}

TargetFromArgs Bing(const PushArgs& args) {
  if (!args.bingKey.has_value()) {
    if (args.bingEndpoint.has_value())
      return {nullptr, "--bing-endpoint needs --bing-key or --bing-key-file"};
    return {};
  }
  // An empty key that was given differs from no key: it gets an error, while a missing one just
  // leaves Bing out.
  if (args.bingKey->empty()) return {nullptr, "--bing-key: the key is empty"};
  // The methods' names are appended to the base address.
  std::string endpoint = args.bingEndpoint.value_or(std::string(submit::kBingEndpoint));
  // A base ending in "/api" becomes "/api/", and one that already ends in a slash stays as it is.
  if (!endpoint.ends_with('/')) endpoint.push_back('/');
  return {std::make_shared<const app::BingTarget>(*args.bingKey, std::move(endpoint)), {}};
}

void BingOptions(CLI::App& push, PushArgs& args, const CliEnvironment&) {
  CLI::Option* key = push.add_option(
      "--bing-key", args.bingKey,
      "Also push the list to Bing's URL Submission API with this API key (Bing Webmaster "
      "Tools, Settings, API Access); without a token, only there and to IndexNow");
  CLI::Option* keyFile = push.add_option(
      "--bing-key-file", args.bingKeyFile,
      "Read the Bing API key from this file (its first line), instead of --bing-key");
  key->excludes(keyFile);
  push.add_option(
      "--bing-endpoint", args.bingEndpoint,
      "The Bing API's base address (default: " + std::string(submit::kBingEndpoint) + ")");
}

// Row order is the order in which the options are registered, and so their order in the help. The
// interface's label is empty on purpose: TargetInWords relies on that.
constexpr std::array kTable = {
    PushTargetRow{"interface", "", kTokenOptions, &Interface, &InterfaceOptions},
    PushTargetRow{"fast", "fast channel", kTokenOptions, &Fast, &FastOptions},
    PushTargetRow{"indexnow", "IndexNow", "--indexnow-key or --indexnow-key-file", &IndexNow,
                  &IndexNowOptions},
    PushTargetRow{"bing", "Bing", "--bing-key or --bing-key-file", &Bing, &BingOptions},
};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const PushTargetRow> PushTargetTable() { return kTable; }

void AddTargetOptions(CLI::App& push, PushArgs& args, const CliEnvironment& environment) {
  for (const PushTargetRow& row : kTable) row.options(push, args, environment);
}

// An empty result is ambiguous: it comes back for "interface" as well as for an unknown name.
std::string_view TargetLabel(std::string_view name) {
  for (const PushTargetRow& row : kTable) {
    if (row.name == name) return row.label;
  }
  return {};
}

std::string_view SecretOptions(std::string_view name) {
  for (const PushTargetRow& row : kTable) {
    if (row.name == name) return row.secret;
  }
  return {};
}

// "fast" gives "the fast channel", "bing" gives "Bing", and "interface" gives "the interface". An
// unknown name also ends up as "the interface", because its label is empty too.
std::string TargetInWords(std::string_view name) {
  const std::string_view label = TargetLabel(name);
  if (label.empty()) return "the interface";
  // A common noun takes its article; a name stands alone.
  if (label.front() >= 'a' && label.front() <= 'z') return "the " + std::string(label);
  return std::string(label);
}

}  // namespace corvanel::cli
