#include "cli/SiteConfig.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <set>
#include <sstream>

// No exceptions: a parse gives a result that holds the table or the error.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "cli/DidYouMean.h"

namespace corvanel::cli {
namespace {

// A place that takes a secret, as a configuration file names it.
struct TargetKind {
  const char* name;       // the table's name under targets
  const char* secretKey;  // token_file, token_env, token_keychain
  const char* option;     // push's option that takes the secret
  const char* prefix;     // push's options of this target: --indexnow-endpoint
  const char* own;        // an option of the target without the prefix, or nullptr
};
constexpr TargetKind kTargets[] = {
    {"interface", "token", "--token", "", nullptr},
    {"indexnow", "key", "--indexnow-key", "indexnow-", "key-location"},
    {"bing", "key", "--bing-key", "bing-", nullptr},
};

// What push's options are, by their long names.
struct OptionInfo {
  bool flag = false;
  bool repeatable = false;
};

class Options {
 public:
  explicit Options(const CLI::App& push) {
    for (const CLI::Option* option : push.get_options()) {
      if (option->get_lnames().empty() || option == push.get_help_ptr()) continue;
      m_all[option->get_lnames().front()] = {option->get_expected_max() == 0,
                                             option->get_expected_max() > 1};
    }
    // A secret is an option that a file can stand for: never written in the
    // configuration, neither it nor its file except through a target.
    for (const auto& [name, info] : m_all) {
      if (m_all.count(name + "-file") > 0) {
        m_secret.insert(name);
        m_secret.insert(name + "-file");
      }
    }
  }
  const OptionInfo* Find(const std::string& name) const {
    const auto found = m_all.find(name);
    return found == m_all.end() || m_secret.count(name) > 0 ? nullptr : &found->second;
  }
  bool Has(const std::string& name) const { return m_all.count(name) > 0; }
  // The keys they are written as: skip_days.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [name, info] : m_all) {
      if (m_secret.count(name) == 0 && name != "site") keys.push_back(KeyOf(name));
    }
    return keys;
  }
  static std::string KeyOf(std::string name) {
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
  }
  static std::string OptionOf(std::string key) {
    std::replace(key.begin(), key.end(), '_', '-');
    return key;
  }

 private:
  std::map<std::string, OptionInfo> m_all;
  std::set<std::string> m_secret;
};

// Whether a proxy's address holds a password: USER:PASSWORD@ before its host.
bool HoldsPassword(std::string_view proxy) {
  const std::size_t scheme = proxy.find("://");
  if (scheme != std::string_view::npos) proxy.remove_prefix(scheme + 3);
  proxy = proxy.substr(0, proxy.find_first_of("/?#"));
  const std::size_t at = proxy.rfind('@');
  return at != std::string_view::npos && proxy.substr(0, at).find(':') != std::string_view::npos;
}

ConfigPlace PlaceOf(const toml::source_region& source) {
  return {static_cast<int>(source.begin.line), static_cast<int>(source.begin.column)};
}
ConfigPlace PlaceOf(const toml::node& node) { return PlaceOf(node.source()); }

std::string Quoted(std::string_view key) { return "'" + std::string(key) + "'"; }

std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::string:
      return "a text";
    case toml::node_type::integer:
      return "a whole number";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "true or false";
    default:
      return "a date or time";
  }
}

// A value as its option takes it; nullopt for a table, a list or a date.
std::optional<std::string> Scalar(const toml::node& node) {
  if (const auto* text = node.as_string()) return text->get();
  if (const auto* number = node.as_integer()) return std::to_string(number->get());
  if (const auto* number = node.as_floating_point()) {
    std::ostringstream out;
    out << number->get();
    return out.str();
  }
  return std::nullopt;
}

// One key of a site, from the site's table or [defaults].
struct Entry {
  const toml::node* node = nullptr;
  ConfigPlace place;  // of the key
};

struct Merged {
  std::map<std::string, Entry> keys;
  std::map<std::string, std::map<std::string, Entry>> targets;
  std::map<std::string, ConfigPlace> targetPlaces;
};

class Reader {
 public:
  Reader(const CLI::App& push, SiteConfig& config) : m_options(push), m_config(config) {}

  void Read(const toml::table& root) {
    const toml::table* defaults = nullptr;
    const toml::table* sites = nullptr;
    for (auto&& [key, node] : root) {
      const std::string name(key.str());
      if (name == "defaults" && node.is_table()) {
        defaults = node.as_table();
      } else if (name == "sites" && node.is_table()) {
        sites = node.as_table();
      } else if (name == "defaults" || name == "sites") {
        Problem(PlaceOf(key.source()),
                Quoted(name) + " must be a table ([" + name + "]), not " + TypeName(node));
      } else {
        Problem(PlaceOf(key.source()), "unknown key " + Quoted(name) +
                                           DidYouMeanNote(name, {"defaults", "sites"}) +
                                           ": the file holds [defaults] and [sites.NAME]");
      }
    }
    Merged base;
    if (defaults != nullptr) Collect(*defaults, base, "defaults");
    if (sites == nullptr || sites->empty()) {
      Problem({}, "no site: add a table [sites.NAME] with site = \"https://...\"");
      return;
    }
    for (auto&& [key, node] : *sites) {
      const std::string name(key.str());
      if (!node.is_table()) {
        Problem(PlaceOf(key.source()),
                "sites." + name + " must be a table ([sites." + name + "]), not " + TypeName(node));
        continue;
      }
      Merged merged = base;
      Collect(*node.as_table(), merged, "sites." + name);
      Site(name, PlaceOf(key.source()), merged);
    }
  }

 private:
  void Problem(ConfigPlace place, std::string message) {
    m_config.problems.push_back({place, std::move(message)});
  }

  // The keys of a site's table (or [defaults]) over what `merged` holds.
  void Collect(const toml::table& table, Merged& merged, const std::string& where) {
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      if (name != "targets") {
        merged.keys[name] = {&node, PlaceOf(key.source())};
        continue;
      }
      if (!node.is_table()) {
        Problem(PlaceOf(key.source()), where + ".targets must be a table, not " + TypeName(node));
        continue;
      }
      for (auto&& [targetKey, target] : *node.as_table()) {
        const std::string targetName(targetKey.str());
        if (!target.is_table()) {
          Problem(PlaceOf(targetKey.source()),
                  where + ".targets." + targetName + " must be a table, not " + TypeName(target));
          continue;
        }
        merged.targetPlaces[targetName] = PlaceOf(targetKey.source());
        for (auto&& [entryKey, entry] : *target.as_table()) {
          merged.targets[targetName][std::string(entryKey.str())] = {&entry,
                                                                     PlaceOf(entryKey.source())};
        }
      }
    }
  }

  // Adds --option and the value (or values) of `entry` to the site's line.
  void AddOption(ConfiguredSite& site, const std::string& key, const std::string& option,
                 const OptionInfo& info, const Entry& entry) {
    const toml::node& node = *entry.node;
    site.optionKeys["--" + option] = {key, entry.place};
    if (info.flag) {
      if (!node.is_boolean()) {
        Problem(entry.place, Quoted(key) + " is true or false, not " + TypeName(node));
      } else if (node.as_boolean()->get()) {
        site.args.push_back("--" + option);
      }
      return;
    }
    if (node.is_array()) {
      if (!info.repeatable) {
        Problem(entry.place, Quoted(key) + " takes one value, not a list");
        return;
      }
      for (const toml::node& item : *node.as_array()) {
        const std::optional<std::string> value = Scalar(item);
        if (!value) {
          Problem(PlaceOf(item),
                  Quoted(key) + ": each item is a text or a number, not " + TypeName(item));
          continue;
        }
        site.args.push_back("--" + option);
        site.args.push_back(*value);
      }
      return;
    }
    const std::optional<std::string> value = Scalar(node);
    if (!value) {
      Problem(entry.place, Quoted(key) + " is a text or a number, not " + TypeName(node));
      return;
    }
    // The proxy's password is a secret as a token is: never in this file.
    if (option == "proxy" && HoldsPassword(*value)) {
      Problem(entry.place, Quoted(key) +
                               " holds a password: give the proxy's USER:PASSWORD in a file of "
                               "its own, named by proxy_user_file");
      return;
    }
    site.args.push_back("--" + option);
    site.args.push_back(*value);
    if (option == "log-dir") site.logDir = *value;
    if (option == "report") site.report = *value;
  }

  void Site(const std::string& name, ConfigPlace place, const Merged& merged) {
    ConfiguredSite site;
    site.name = name;
    site.place = place;
    site.args = {"push"};
    const std::string where = "sites." + name;

    const auto address = merged.keys.find("site");
    if (address == merged.keys.end()) {
      Problem(place, where + " has no address: site = \"https://www.example.com/\"");
    } else if (!address->second.node->is_string()) {
      Problem(address->second.place, "'site' is a text, not " + TypeName(*address->second.node));
    } else {
      site.args.push_back("--site");
      site.args.push_back(address->second.node->as_string()->get());
      site.optionKeys["--site"] = {"site", address->second.place};
    }

    // The source: what the keys say, unless `source` says it.
    std::string source = merged.keys.count("sitemap") > 0 ? "sitemap"
                         : merged.keys.count("urls") > 0  ? "list"
                         : merged.keys.count("depth") > 0 ? "depth"
                                                          : "wholesite";
    const auto sourceKey = merged.keys.find("source");
    static const std::vector<std::string> kSources = {"wholesite", "depth", "sitemap", "list"};
    if (sourceKey != merged.keys.end()) {
      const toml::node& node = *sourceKey->second.node;
      const std::string value = node.is_string() ? node.as_string()->get() : std::string();
      if (std::find(kSources.begin(), kSources.end(), value) == kSources.end()) {
        Problem(sourceKey->second.place,
                "'source' is \"wholesite\", \"depth\", \"sitemap\" or \"list\"" +
                    (node.is_string() ? DidYouMeanNote(value, kSources) : std::string()));
      } else {
        source = value;
      }
    }
    const auto needs = [&](const char* key, const char* sourceName) {
      const bool given = merged.keys.count(key) > 0;
      if (source == sourceName && !given) {
        Problem(sourceKey != merged.keys.end() ? sourceKey->second.place : place,
                where + ": source = \"" + sourceName + "\" needs " + Quoted(key));
      } else if (source != sourceName && given) {
        Problem(merged.keys.at(key).place, Quoted(key) + " is read only with source = \"" +
                                               sourceName + "\" (this site's source is \"" +
                                               source + "\")");
      }
    };
    needs("sitemap", "sitemap");
    needs("urls", "list");
    if (source != "depth" && merged.keys.count("depth") > 0) {
      Problem(merged.keys.at("depth").place,
              "'depth' is read only with source = \"depth\" (this "
              "site's source is \"" +
                  source + "\")");
    }
    // The window's depth when the file names none.
    if (source == "depth" && merged.keys.count("depth") == 0) {
      site.args.insert(site.args.end(), {"--depth", "5"});
    }
    if (source == "wholesite" && m_options.Find("whole-site") != nullptr) {
      site.args.push_back("--whole-site");
    }

    std::vector<std::string> siteKeys = m_options.Keys();
    for (const char* extra : {"site", "source", "targets"}) siteKeys.push_back(extra);
    // A source's own key on a site of another source is named above.
    const std::map<std::string, std::string> sourceKeys = {
        {"depth", "depth"}, {"sitemap", "sitemap"}, {"urls", "list"}};
    for (const auto& [key, entry] : merged.keys) {
      if (key == "site" || key == "source") continue;
      const auto own = sourceKeys.find(key);
      if (own != sourceKeys.end() && own->second != source) continue;
      const std::string option = Options::OptionOf(key);
      const OptionInfo* info = m_options.Find(option);
      if (info == nullptr || key.find('-') != std::string::npos) {
        std::string message = "unknown key " + Quoted(key) + DidYouMeanNote(key, siteKeys);
        if (m_options.Has(option)) {
          message = Quoted(key) + " is a secret: name it in a target, e.g. [" + where +
                    ".targets.interface] token_file = \"...\"";
        }
        Problem(entry.place, message);
        continue;
      }
      AddOption(site, key, option, *info, entry);
    }

    if (merged.targets.empty()) {
      Problem(place, where + " names no target: add [" + where +
                         ".targets.interface] with token_file, token_env or token_keychain");
    }
    std::vector<std::string> targetNames;
    for (const TargetKind& kind : kTargets) {
      if (m_options.Has(std::string(kind.option).substr(2))) targetNames.push_back(kind.name);
    }
    for (const auto& [targetName, entries] : merged.targets) {
      const ConfigPlace targetPlace = merged.targetPlaces.at(targetName);
      const TargetKind* kind = nullptr;
      for (const TargetKind& candidate : kTargets) {
        if (targetName == candidate.name &&
            std::find(targetNames.begin(), targetNames.end(), targetName) != targetNames.end()) {
          kind = &candidate;
        }
      }
      if (kind == nullptr) {
        Problem(targetPlace,
                "unknown target " + Quoted(targetName) + DidYouMeanNote(targetName, targetNames));
        continue;
      }
      Target(site, where + ".targets." + targetName, *kind, targetPlace, entries);
    }
    m_config.sites.push_back(std::move(site));
  }

  void Target(ConfiguredSite& site, const std::string& where, const TargetKind& kind,
              ConfigPlace place, const std::map<std::string, Entry>& entries) {
    const std::string secretKey = kind.secretKey;
    const std::string option = kind.option;
    std::vector<std::string> keys = {secretKey + "_file", secretKey + "_env",
                                     secretKey + "_keychain"};
    const std::string prefix = Options::KeyOf(kind.prefix);
    for (const std::string& key : m_options.Keys()) {
      if (key.starts_with(prefix)) keys.push_back(key.substr(prefix.size()));
    }
    if (kind.own != nullptr) keys.push_back(Options::KeyOf(kind.own));
    int secrets = 0;
    for (const auto& [key, entry] : entries) {
      const toml::node& node = *entry.node;
      SiteSecret secret;
      secret.target = kind.name;
      secret.option = option;
      secret.fileOption = option + "-file";
      secret.place = entry.place;
      if (key == secretKey + "_file" || key == secretKey + "_env") {
        if (!node.is_string() || node.as_string()->get().empty()) {
          Problem(entry.place, Quoted(key) + " is a text that is not empty, not " +
                                   (node.is_string() ? "\"\"" : TypeName(node)));
          continue;
        }
        secret.from =
            key.ends_with("_file") ? SiteSecret::From::kFile : SiteSecret::From::kEnvironment;
        secret.reference = node.as_string()->get();
      } else if (key == secretKey + "_keychain") {
        if (!node.is_boolean()) {
          Problem(entry.place, Quoted(key) + " is true or false, not " + TypeName(node));
          continue;
        }
        if (!node.as_boolean()->get()) continue;
        secret.from = SiteSecret::From::kKeychain;
      } else {
        // One of push's options: --indexnow-endpoint for indexnow's endpoint.
        std::string name = kind.prefix + Options::OptionOf(key);
        if (kind.own != nullptr && Options::OptionOf(key) == kind.own) name = kind.own;
        const OptionInfo* info = m_options.Find(name);
        if (info == nullptr || key.find('-') != std::string::npos) {
          Problem(entry.place,
                  "unknown key " + Quoted(key) + " of " + where + DidYouMeanNote(key, keys));
          continue;
        }
        AddOption(site, key, name, *info, entry);
        continue;
      }
      ++secrets;
      m_config.namesSecrets = true;
      site.secrets.push_back(std::move(secret));
    }
    if (secrets == 0) {
      Problem(place, where + " has no secret: " + secretKey + "_file, " + secretKey + "_env or " +
                         secretKey + "_keychain = true");
    } else if (secrets > 1) {
      Problem(place, where + " names its secret " + std::to_string(secrets) +
                         " times: keep one of " + secretKey + "_file, " + secretKey + "_env and " +
                         secretKey + "_keychain");
    }
  }

  Options m_options;
  SiteConfig& m_config;
};

}  // namespace

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const TargetKind& kind : kTargets) names.push_back(kind.name);
  return names;
}

SiteConfig ReadSiteConfig(std::string_view text, const CLI::App& push) {
  SiteConfig config;
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    config.problems.push_back({PlaceOf(error.source()), std::string(error.description())});
    return config;
  }
  Reader(push, config).Read(parsed.table());
  std::stable_sort(config.problems.begin(), config.problems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) {
                     return std::pair(a.place.line, a.place.column) <
                            std::pair(b.place.line, b.place.column);
                   });
  return config;
}

}  // namespace corvanel::cli
