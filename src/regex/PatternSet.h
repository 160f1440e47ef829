#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace corvanel::regex {

class CompiledPattern;

// Many patterns asking one question of many texts: does any of them match
// anywhere? Every pattern is compiled once, when the set is made, and those
// whose meaning does not hang on their own group numbers (no back
// references, no recursion by number) are joined into one alternation, so
// that a text is searched once for all of them. The syntax and switches are
// RegexObject's defaults: the scripting dialect, letter case ignored, "^" and
// "$" at line breaks too. A pattern that does not compile matches nothing;
// so does one whose search reaches the engine's limits.
class PatternSet {
 public:
  PatternSet() = default;
  // `patterns` in local text.
  explicit PatternSet(const text::TextList& patterns);

  bool Empty() const { return m_joined.empty() && m_alone.empty(); }

  // Whether one of the patterns matches somewhere in `text` (local text).
  bool AnyMatches(std::string_view text) const;

 private:
  // Searched together; when a joined search reaches a limit, its patterns
  // are tried one by one for that text, so a limit never hides a match.
  struct Joined {
    std::shared_ptr<const CompiledPattern> all;
    std::vector<std::shared_ptr<const CompiledPattern>> each;
  };
  std::vector<Joined> m_joined;
  std::vector<std::shared_ptr<const CompiledPattern>> m_alone;
};

}  // namespace corvanel::regex
