#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/Text.h"

// Conversion between UTF-8 (the web, the terminal, the window toolkit) and the
// local text of code page 936.
namespace corvanel::text {

// UTF-8 bytes to local text. Never fails: a character that code page 936 lacks
// and each byte of malformed UTF-8 become "?"; a byte-order mark is converted
// like any other character (so it becomes "?"); the result ends at the first
// zero byte of the input.
Text Utf8ToAnsi(std::string_view utf8);

// The same for an address (or a page whose addresses are wanted): a
// character that code page 936 lacks becomes its UTF-8 bytes percent-encoded
// ("😀" becomes "%F0%9F%98%80"), which names the same address, instead of a
// "?" that would name another. Malformed bytes still become "?".
Text Utf8UrlToAnsi(std::string_view utf8);

// Byte length of the well-formed UTF-8 sequence at `index` (the Unicode
// standard's table: no overlong forms, no surrogates, nothing above U+10FFFF);
// for an ill-formed one, minus the length of its maximal ill-formed part, the
// bytes one replacement character stands for.
int Utf8SequenceAt(std::string_view utf8, std::size_t index);

// Local text to UTF-8. A lead byte without a valid second byte becomes "?" and
// the byte after it is read again as the start of a character.
std::string AnsiToUtf8(std::string_view local);
// The same, appended to `out`: a line of several texts made in one string.
void AppendAnsiToUtf8(std::string_view local, std::string& out);
// Whether every byte is ASCII: such local text is its own UTF-8.
bool IsAscii(std::string_view bytes);

}  // namespace corvanel::text
