#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The system's own conversion of single characters to and from code page 936,
// which Utf8ToAnsi's and AnsiToUtf8's tables are built from, once. One source
// file per platform implements it: Cp936Iconv.cpp (glibc's iconv) and
// Cp936_win32.cpp (WideCharToMultiByte / MultiByteToWideChar, no best-fit
// look-alikes), which agree on every character.
namespace corvanel::text::cp936 {

// Whether the system has a code page 936 conversion at all.
bool SystemAvailable();

// The bytes the system writes for the code point `c` (never a surrogate,
// never 0): usually one or two, none for a character it drops silently (glibc
// drops the tag characters U+E0000 to U+E007F); nullopt when code page 936 has
// no form for it. Safe to call from several threads at once.
std::optional<std::string> SystemEncode(char32_t c);

// SystemEncode of each of `codePoints`, in order, asking the system once for
// the lot where it can: a table page is 256 characters.
std::vector<std::optional<std::string>> SystemEncodeAll(std::span<const char32_t> codePoints);

// The code point the system reads from `bytes` (one byte, or a lead byte and
// a second byte), or nullopt when that is no character of code page 936.
// Safe to call from several threads at once.
std::optional<char32_t> SystemDecode(std::string_view bytes);

// SystemDecode of the pair of `lead` and each second byte 0 to 255, in order,
// asking the system once for the lot where it can.
std::vector<std::optional<char32_t>> SystemDecodeRow(unsigned char lead);

}  // namespace corvanel::text::cp936
