#pragma once

#include <optional>
#include <string>

// The system's own conversion of single characters to code page 936, which
// Utf8ToAnsi's table is built from. One source file per platform implements
// it (Cp936Iconv.cpp with iconv; a Windows build would implement it with
// WideCharToMultiByte on code page 936, no flags, no default character).
namespace corvanel::text::cp936 {

// Whether the system has a code page 936 conversion at all.
bool SystemAvailable();

// The bytes the system writes for the code point `c` (never a surrogate,
// never 0): usually one or two, none for a character it drops silently (glibc
// drops the tag characters U+E0000 to U+E007F); nullopt when code page 936 has
// no form for it. Safe to call from several threads at once.
std::optional<std::string> SystemEncode(char32_t c);

}  // namespace corvanel::text::cp936
