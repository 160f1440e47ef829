#pragma once

#include <string>
#include <string_view>

namespace corvanel::json {

// `utf8` as a JSON string literal, quotes included: '"' and '\' escaped, the
// control characters (U+0000-U+001F and DEL) written as \b \t \n \f \r or
// \u00XX, every other character as its UTF-8 bytes. Each ill-formed part of
// the input (a stray byte, a cut-off, overlong or surrogate sequence, a value
// above U+10FFFF) becomes one U+FFFD, so the result is always valid JSON in
// valid UTF-8, whatever the bytes.
std::string QuoteJsonString(std::string_view utf8);
// The same, appended to `out`: a long document made without a string per value.
void AppendQuotedJsonString(std::string_view utf8, std::string& out);

}  // namespace corvanel::json
