/*
 * Turns environment variables, or one given address, into the proxy settings of requests, and
 * checks the text of a proxy address. Variables are read through the caller's lookup, so the code
 * keeps no state. Building settings does not check an address: a caller who wants that asks
 * IsProxyAddress separately.
 */
#include "web/Proxy.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace corvanel::web {
namespace {

// A variable set to empty text counts as found and ends the search: with https_proxy empty,
// HTTPS_PROXY is not asked and the all_proxy fallback applies.
std::string FirstSet(const EnvironmentLookup& getEnv,
                     std::initializer_list<std::string_view> names) {
  if (!getEnv) return {};
  for (const std::string_view name : names) {
    if (std::optional<std::string> value = getEnv(name)) return std::move(*value);
  }
  return {};
}

}  // namespace

ProxySettings ProxyFromEnvironment(const EnvironmentLookup& getEnv) {
  ProxySettings proxy;
  const std::string all = FirstSet(getEnv, {"all_proxy", "ALL_PROXY"});
  proxy.forHttp = FirstSet(getEnv, {"http_proxy"});
  proxy.forHttps = FirstSet(getEnv, {"https_proxy", "HTTPS_PROXY"});
  if (proxy.forHttp.empty()) proxy.forHttp = all;
  if (proxy.forHttps.empty()) proxy.forHttps = all;
  proxy.noProxy = FirstSet(getEnv, {"no_proxy", "NO_PROXY"});
  return proxy;
}

ProxySettings OneProxy(std::string proxy, std::string noProxy) {
  ProxySettings settings;
  settings.forHttp = proxy;
  // Moved last, since the line above still copies from it.
  settings.forHttps = std::move(proxy);
  settings.noProxy = std::move(noProxy);
  return settings;
}

bool IsProxyAddress(std::string_view proxy) {
  std::string lower(proxy);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = lower;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                                 "socks4a", "socks5", "socks5h"};
    const std::string_view name = rest.substr(0, scheme);
    if (std::find(kSchemes.begin(), kSchemes.end(), name) == kSchemes.end()) return false;
    rest.remove_prefix(scheme + 3);
  }
  // User and password, then the host (and port) up to a path.
  if (const std::size_t at = rest.rfind('@', rest.find('/')); at != std::string_view::npos) {
    // The search goes back from the first slash, so "u:p@h:80/a@b" leaves "h:80/a@b", and a
    // password may itself hold an '@'.
    rest.remove_prefix(at + 1);
  }
  rest = rest.substr(0, rest.find('/'));
  // ":8080" has a port but no host.
  if (rest.empty() || rest.front() == ':') return false;
  for (const char c : rest) {
    if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  return true;
}

bool Proxied(const ProxySettings& proxy) {
  return !proxy.forHttp.empty() || !proxy.forHttps.empty();
}

}  // namespace corvanel::web
