#include "regex/PatternSet.h"

#include <algorithm>

#include "regex/CompiledPattern.h"
#include "regex/PatternSyntax.h"
#include "regex/Utf8Subject.h"
#include "text/Codepage.h"

namespace corvanel::regex {
namespace {

// Patterns joined into one search at most; a larger alternation compiles to
// code that outgrows the engine's limits long before it saves more time.
constexpr std::size_t kJoinedAtMost = 64;

// Whether a PCRE2 pattern refers to groups by number or recurses: joined
// after others its numbers would name their groups. Conservative: an escaped
// backslash before a digit counts too, and costs only the joining.
bool RefersToGroups(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    const char c = pattern[i];
    const char next = pattern[i + 1];
    if (c == '\\' && ((next >= '1' && next <= '9') || next == 'g' || next == 'k')) return true;
    if (c == '(' && next == '?' && i + 2 < pattern.size()) {
      const char after = pattern[i + 2];
      if (after == 'P' || after == '&' || after == 'R' || after == '+' || after == '-' ||
          (after >= '0' && after <= '9')) {
        return true;
      }
    }
    if (c == '(' && next == '*') return true;  // a verb, which may have to open the pattern
  }
  return false;
}

Result<std::shared_ptr<const CompiledPattern>> Compile(std::string_view pcre2) {
  return CompiledPattern::Compile(pcre2, CaseMode::kIgnore);
}

bool Matches(const CompiledPattern& pattern, std::string_view subject, bool& limitReached) {
  const auto found = pattern.Search(subject, Scope::kFirstMatch);
  if (!found) {
    limitReached = true;
    return false;
  }
  return found.Value().Count() > 0;
}

}  // namespace

PatternSet::PatternSet(const text::TextList& patterns) {
  std::vector<std::string> joinable;
  std::vector<std::shared_ptr<const CompiledPattern>> joinableCompiled;
  const auto flush = [&] {
    if (joinable.empty()) return;
    if (joinable.size() == 1) {
      m_alone.push_back(joinableCompiled.front());
    } else {
      std::string alternation;
      for (const std::string& one : joinable) {
        if (!alternation.empty()) alternation += '|';
        alternation += "(?:" + one + ")";
      }
      auto all = Compile(alternation);
      if (all) {
        m_joined.push_back(Joined{all.Value(), joinableCompiled});
      } else {
        // Too large together: each alone.
        m_alone.insert(m_alone.end(), joinableCompiled.begin(), joinableCompiled.end());
      }
    }
    joinable.clear();
    joinableCompiled.clear();
  };
  for (const text::Text& pattern : patterns) {
    const std::string pcre2 = ToPcre2Syntax(text::AnsiToUtf8(pattern), LineAnchors::kLineBreaks);
    auto compiled = Compile(pcre2);
    if (!compiled) continue;  // matches nothing
    if (RefersToGroups(pcre2)) {
      m_alone.push_back(compiled.Value());
      continue;
    }
    joinable.push_back(pcre2);
    joinableCompiled.push_back(compiled.Value());
    if (joinable.size() == kJoinedAtMost) flush();
  }
  flush();
}

bool PatternSet::AnyMatches(std::string_view text) const {
  if (Empty()) return false;
  const Utf8Subject subject = Utf8Subject::FromLocal(text);
  const std::string_view utf8 = subject.Utf8();
  for (const Joined& joined : m_joined) {
    bool limit = false;
    if (Matches(*joined.all, utf8, limit)) return true;
    if (limit) {
      for (const auto& one : joined.each) {
        bool ignored = false;
        if (Matches(*one, utf8, ignored)) return true;
      }
    }
  }
  return std::any_of(m_alone.begin(), m_alone.end(), [&](const auto& one) {
    bool ignored = false;
    return Matches(*one, utf8, ignored);
  });
}

}  // namespace corvanel::regex
