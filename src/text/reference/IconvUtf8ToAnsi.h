#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace corvanel::text {

// UTF-8 to code page 936 the way Utf8ToAnsi did it before its table: the whole
// input through glibc's iconv, one "?" for a character without a form (the
// whole well-formed sequence) and one "?" for each byte that starts none.
// The yardstick the table-driven conversion is held to; for tests and
// benchmarks only.
Text IconvUtf8ToAnsi(std::string_view utf8);

// Code page 936 to UTF-8 the way AnsiToUtf8 did it before its table: iconv,
// one "?" for a byte that starts no character, the byte after it read again.
std::string IconvAnsiToUtf8(std::string_view local);

}  // namespace corvanel::text
