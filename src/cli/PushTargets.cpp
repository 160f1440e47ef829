#include "cli/PushTargets.h"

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

TargetFromArgs Interface(const PushArgs& args) {
  return {app::InterfaceChannel::Make(args.batch), {}};
}

TargetFromArgs Fast(const PushArgs& args) {
  if (!args.fast.has_value()) return {};
  return {std::make_shared<const app::FastChannel>(*args.fast, args.batch), {}};
}

TargetFromArgs IndexNow(const PushArgs& args) {
  if (!args.indexNowKey.has_value()) {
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

TargetFromArgs Bing(const PushArgs& args) {
  if (!args.bingKey.has_value()) {
    if (args.bingEndpoint.has_value())
      return {nullptr, "--bing-endpoint needs --bing-key or --bing-key-file"};
    return {};
  }
  if (args.bingKey->empty()) return {nullptr, "--bing-key: the key is empty"};
  // The methods' names are appended to the base address.
  std::string endpoint = args.bingEndpoint.value_or(std::string(submit::kBingEndpoint));
  if (!endpoint.ends_with('/')) endpoint.push_back('/');
  return {std::make_shared<const app::BingTarget>(*args.bingKey, std::move(endpoint)), {}};
}

constexpr std::array kTable = {
    PushTargetRow{"interface", "", kTokenOptions, &Interface},
    PushTargetRow{"fast", "fast channel", kTokenOptions, &Fast},
    PushTargetRow{"indexnow", "IndexNow", "--indexnow-key or --indexnow-key-file", &IndexNow},
    PushTargetRow{"bing", "Bing", "--bing-key or --bing-key-file", &Bing},
};

}  // namespace

std::span<const PushTargetRow> PushTargetTable() { return kTable; }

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

std::string TargetInWords(std::string_view name) {
  const std::string_view label = TargetLabel(name);
  if (label.empty()) return "the interface";
  // A common noun takes its article; a name stands alone.
  if (label.front() >= 'a' && label.front() <= 'z') return "the " + std::string(label);
  return std::string(label);
}

}  // namespace corvanel::cli
