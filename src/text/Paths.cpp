#include "text/Paths.h"

#include <string>

namespace corvanel::text {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Utf8Text PathToUtf8(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return Utf8Text(utf8.begin(), utf8.end());
}

}  // namespace corvanel::text
