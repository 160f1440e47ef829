#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvanel::crawler {

// The form a site is registered under with the search engine, which every
// address is rewritten to before it is pushed: the engine takes "www" and
// the bare domain, http and https, for different sites.
struct RegisteredForm {
  std::string host{};  // "www.example.com" (a port may follow); empty: as found
  bool https = false;
  // Query parameters dropped by name; a final "*" stands for any ending ("utm_*").
  std::vector<std::string> stripQuery{};

  bool Empty() const { return host.empty() && !https && stripQuery.empty(); }
};

// `address` in the registered form. Anything that is not an http(s) address
// with a host is returned as it is. Works on the ASCII delimiters alone, so a
// local text's two-byte characters pass unchanged.
std::string ToRegisteredForm(std::string_view address, const RegisteredForm& form);

}  // namespace corvanel::crawler
