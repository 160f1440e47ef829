#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanel::web {

// An HTTP date in its one current form (RFC 9110's IMF-fixdate, as in
// Last-Modified: "Sun, 06 Nov 1994 08:49:37 GMT") as seconds since
// 1970-01-01 00:00 UTC; nullopt for anything else.
std::optional<std::int64_t> HttpDateSeconds(std::string_view text);

}  // namespace corvanel::web
