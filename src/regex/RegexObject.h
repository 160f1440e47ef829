#pragma once

#include <memory>
#include <string_view>

#include "text/Text.h"

namespace corvanel::regex {

// The switches of one Execute. Call sites name what they set:
//   regex.Execute(pattern, link, {.caseSensitive = true, .global = true});
struct ExecuteOptions {
  bool caseSensitive = false;  // false: letters match whatever their case
  bool multiline = true;       // "^" and "$" also match after / before "\r" and "\n"
  bool global = true;          // every match; false: the first one only
  bool quoteToken = false;     // "#引号" in the pattern stands for a double quote
};

// Why the last Execute gave no match list.
enum class RegexFailure {
  kNone,             // it did (or there was no Execute yet)
  kInvalidPattern,   // the pattern is not valid in the dialect
  kPatternTooLarge,  // valid, but beyond the engine's compiled-size or nesting limits
  kSearchLimit,      // the search was stopped by the backtracking or memory limits
  kEngineFailure     // anything else: out of memory, a subject the engine refuses
};

// One regular expression run over one local text, its matches kept for
// reading. The pattern language is the scripting one: ECMAScript-like, with
// ASCII-only \d \w \s \b, "." matching anything but "\n", and letters folded
// by Unicode case rules when case is ignored. Texts and positions are in the
// local code page; the engine works on the Unicode form.
//
// Nothing raises. Match and group numbers count from 1; a number out of
// range gives the empty text and, when asked, position -1. Copies share the
// pattern, subject and matches of the last Execute; an Execute on one copy
// leaves the others as they were.
class RegexObject {
 public:
  // Runs `pattern` over `text` and keeps the matches. True when the search
  // produced a match list, even an empty one; false for a pattern that does
  // not compile and for a search stopped by the engine's backtracking or
  // memory limits. Either way the earlier results are gone.
  bool Execute(std::string_view pattern, std::string_view text, const ExecuteOptions& options = {});

  // Why the last Execute returned false; kNone after one that returned true.
  RegexFailure LastFailure() const;

  // The pattern of the last Execute as the engine holds it (with any quote
  // token replaced), also when it did not compile; empty before any Execute.
  text::Text GetPattern() const;

  // The text of the last Execute with its matches replaced (every match when
  // global, else the first) by `replacement`, whose tokens are $1 to $99,
  // $&, $`, $' and $$ (see ReplaceMatches). Empty when the last Execute
  // failed or there was none.
  text::Text Replace(std::string_view replacement = {}) const;

  // Number of matches of the last Execute; 0 when it failed.
  int MatchCount() const;

  // Text of match `matchIndex`. `position`, when given, receives its 0-based
  // byte offset in the local text.
  text::Text MatchText(int matchIndex, int* position = nullptr) const;

  // Text of group `subIndex` of match `matchIndex`; empty for a group that
  // took no part in the match, whose position is then -1.
  text::Text SubMatchText(int matchIndex, int subIndex, int* position = nullptr) const;

  // Number of capturing groups of the pattern when there is at least one
  // match, else 0.
  int SubMatchCount() const;

 private:
  struct State;

  // Group 0 is the whole match.
  text::Text GroupText(int matchIndex, int group, int* position) const;

  std::shared_ptr<const State> m_state;
};

}  // namespace corvanel::regex
