#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Local text: byte strings in code page 936. A byte of 0x80 or above opens a
// two-byte character, so every search here steps through the text by whole
// characters and never starts a match on a second byte. Positions are 1-based
// byte positions and a search that finds nothing gives kNotFound.
namespace corvanel::text {

// The two encodings that share std::string, named apart in signatures. Local
// text is what the core's operations work on; UTF-8 is what arrives from and
// goes to the edges (arguments, the console, the window toolkit, file names
// typed by a user, the network's JSON and sitemaps). Conversion between them
// happens only at those edges (text/Codepage.h).
using Text = std::string;  // local text, code page 936
using TextList = std::vector<Text>;
using Utf8Text = std::string;  // UTF-8

inline constexpr int kNotFound = -1;

enum class Case {
  kSensitive,   // bytes compared exactly
  kIgnoreAscii  // only the ASCII letters A-Z and a-z are folded
};

// True for a byte that opens a two-byte character.
constexpr bool IsLeadByte(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Byte length of the character that starts at the 0-based index: 2 for a lead
// byte with a byte after it, otherwise 1.
std::size_t CharLength(std::string_view text, std::size_t index);

// 1-based position of the first occurrence of `sought` at or after `start`
// (1 or less: the whole text; past the end: not found). Characters are stepped
// from `start` on. An empty `sought` is found where the search starts, provided
// the searched part is not empty.
// Whether two texts are equal with the ASCII letters folded (and only those).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// `c` in lower case when it is one of A to Z.
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int Find(std::string_view text, std::string_view sought, int start = 1,
         Case match = Case::kSensitive);

// 1-based position of the last occurrence of `sought` that lies wholly within
// the first `limit` bytes of `text` (the whole text when limit is negative).
int FindLast(std::string_view text, std::string_view sought, int limit = -1,
             Case match = Case::kSensitive);

// A text contains the empty text whenever it is itself non-empty.
bool Contains(std::string_view text, std::string_view sought, Case match = Case::kSensitive);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

struct ReplaceOptions {
  Case match = Case::kSensitive;
  int start = 1;   // bytes before it are copied unchanged; 0 also means 1
  int count = -1;  // most replacements; negative: all, 0: none
};

// One left-to-right replacement pass: where `find` matches, `replacement` is
// written and the scan resumes after the match; elsewhere one whole character
// is copied. An empty text or `find`, or a start past the end, changes nothing.
Text Replace(std::string_view text, std::string_view find, std::string_view replacement,
             const ReplaceOptions& options = {});

// Empty pieces between adjacent delimiters are kept, no piece follows a
// trailing delimiter, an empty text gives no pieces and an empty delimiter
// gives the whole text as the one piece.
TextList Split(std::string_view text, std::string_view delimiter);

Text Join(const TextList& pieces, std::string_view delimiter);

// Removes ASCII spaces and full-width spaces (0xA1 0xA1) at both ends only.
Text Trim(std::string_view text);

// Upper-cases a to z, only where a character starts.
Text ToUpperAscii(std::string_view text);

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace corvanel::text
