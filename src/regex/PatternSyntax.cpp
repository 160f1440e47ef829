#include "regex/PatternSyntax.h"

#include "regex/Utf8.h"

namespace corvanel::regex {
namespace {

constexpr std::string_view kLineStart = "(?<![^\\n\\r])";  // at the start or after \r or \n
constexpr std::string_view kLineEnd = "(?![^\\n\\r])";     // at the end or before \r or \n

// Escapes PCRE2 reads as the scripting syntax does: the classes, the control
// characters, \b (a boundary, or a backspace inside a class) and, with
// PCRE2_ALT_BSUX, \x and \u (two / four hex digits, else the plain letter).
constexpr std::string_view kSameInBoth = "dDwWsSfnrtbxu";

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the PCRE2 form of the escape "\" + pattern[at...] and returns how
// many bytes after the backslash it used.
std::size_t AppendEscape(std::string& out, std::string_view pattern, std::size_t at, bool inClass) {
  const char c = pattern[at];
  if (static_cast<unsigned char>(c) >= 0x80) {
    // A backslash before any other character means that character.
    const std::size_t length = Utf8SequenceLength(c);
    out.append(pattern.substr(at, length));
    return length;
  }
  if (kSameInBoth.find(c) != std::string_view::npos) {
    out += '\\';
    out += c;
    return 1;
  }
  switch (c) {
    case 'B':
      if (inClass) {
        out += 'B';
      } else {
        out += "\\B";
      }
      return 1;
    case 'v':  // only the vertical tab (PCRE2: any vertical space)
      out += "\\x0B";
      return 1;
    case 'c':
      if (at + 1 < pattern.size() && IsAsciiLetter(pattern[at + 1])) {
        out += "\\c";
        out += pattern[at + 1];
        return 2;
      }
      out += "\\\\c";  // no control letter: a backslash and a "c"
      return 1;
    default:
      break;
  }
  if (IsAsciiDigit(c)) {  // back reference or octal escape: same reading in both
    out += '\\';
    out += c;
  } else if (IsAsciiLetter(c)) {
    out += c;  // \A, \h, \K, \Q, \R, \z ... are plain letters here
  } else {
    out += '\\';  // punctuation stays escaped
    out += c;
  }
  return 1;
}

bool IsClassEscape(char c) { return std::string_view("dDwWsS").find(c) != std::string_view::npos; }

}  // namespace

std::string ToPcre2Syntax(std::string_view pattern, LineAnchors anchors) {
  std::string out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  bool afterClassEscape = false;  // inside a class, the last item was \d, \w, \s or a capital
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i++];
    if (c == '\\') {
      if (i == pattern.size()) {
        out += c;  // a trailing backslash: the compiler reports it
        break;
      }
      const bool classEscape = inClass && IsClassEscape(pattern[i]);
      i += AppendEscape(out, pattern, i, inClass);
      afterClassEscape = classEscape;
      continue;
    }
    const bool rangeWithClassEscape =
        afterClassEscape ||
        (i + 1 < pattern.size() && pattern[i] == '\\' && IsClassEscape(pattern[i + 1]));
    afterClassEscape = false;
    if (inClass) {
      if (c == '-' && rangeWithClassEscape) {
        // A class escape cannot end a range: the scripting syntax reads the
        // hyphen next to one as itself ("[\w-.]"), where PCRE2 would refuse it.
        out += "\\-";
      } else if (c == ']') {
        inClass = false;  // even first in the class: "[]" is the empty class
        out += c;
      } else if (c == '[') {
        out += "\\[";  // never the start of a POSIX class such as [:alpha:]
      } else {
        out += c;
      }
      continue;
    }
    switch (c) {
      case '[':
        inClass = true;
        out += c;
        if (i < pattern.size() && pattern[i] == '^') out += pattern[i++];
        break;
      case '^':
        out += anchors == LineAnchors::kLineBreaks ? kLineStart : std::string_view("^");
        break;
      case '$':
        out += anchors == LineAnchors::kLineBreaks ? kLineEnd : std::string_view("$");
        break;
      case '(':
        out += c;
        if (pattern.substr(i, 2) == "?#") {  // a comment runs to ")" untouched
          const std::size_t close = pattern.find(')', i);
          const std::size_t end = close == std::string_view::npos ? pattern.size() : close + 1;
          out.append(pattern.substr(i, end - i));
          i = end;
        }
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace corvanel::regex
