#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/Types.h"

namespace corvanel::web {

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The proxies as curl reads them from the environment: http_proxy (lower
// case only: a web server's CGI sets HTTP_PROXY from a request's Proxy
// header) for http:// addresses; https_proxy, else HTTPS_PROXY, for https://
// ones; all_proxy, else ALL_PROXY, for either that has none of its own;
// no_proxy, else NO_PROXY, for the hosts reached without one. A variable set
// to the empty text is none. The front ends pass their own lookup: nothing
// below reads the environment.
ProxySettings ProxyFromEnvironment(const EnvironmentLookup& getEnv);

// One proxy for every request, the environment's no_proxy kept, as curl's
// --proxy does.
ProxySettings OneProxy(std::string proxy, std::string noProxy = {});

// Whether requests of a scheme go through a proxy (those to a host that
// no_proxy names aside).
bool Proxied(const ProxySettings& proxy);

// Whether `proxy` names a proxy curl reaches: "host:port" (an http proxy) or
// a URL of the schemes http, https, socks4, socks4a, socks5 or socks5h with
// a host.
bool IsProxyAddress(std::string_view proxy);

}  // namespace corvanel::web
