// The conversions between UTF-8 and local text on arbitrary bytes: each
// output stays within its bound (and AddressSanitizer sees every write),
// UTF-8 that comes out is well-formed, local text holds no zero byte after a
// UTF-8 zero ends it, and one round trip reaches a fixed point.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/Codepage.h"

namespace {

namespace text = corvanel::text;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool WellFormedUtf8(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const int length = text::Utf8SequenceAt(utf8, at);
    if (length <= 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const text::Text local = text::Utf8ToAnsi(bytes);
  Require(local.size() <= size);
  Require(local.find('\0') == std::string::npos);

  const std::string utf8 = text::AnsiToUtf8(bytes);
  // Three bytes for one at most: the single byte 0x80 stands for the euro sign.
  Require(utf8.size() <= 3 * size);
  Require(WellFormedUtf8(utf8));

  if (bytes.find('\0') == std::string_view::npos) {
    const std::string again = text::AnsiToUtf8(text::Utf8ToAnsi(utf8));
    Require(text::AnsiToUtf8(text::Utf8ToAnsi(again)) == again);
  }
  return 0;
}
