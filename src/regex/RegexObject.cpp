#include "regex/RegexObject.h"

#include <limits>
#include <optional>
#include <string>

#include "regex/CompiledPattern.h"
#include "regex/LeasePool.h"
#include "regex/MatchList.h"
#include "regex/PatternCache.h"
#include "regex/PatternSyntax.h"
#include "regex/Replacement.h"
#include "regex/Utf8Subject.h"
#include "text/Codepage.h"
#include "text/Extract.h"

namespace corvanel::regex {

// Everything one Execute leaves behind; never changed afterwards, so copies
// can share it.
struct RegexObject::State {
  std::string pattern;               // UTF-8, as handed to the engine
  Utf8Subject subject;               // empty when the search failed
  std::optional<MatchList> matches;  // none when the search failed
  RegexFailure failure = RegexFailure::kNone;
};

namespace {

constexpr int kNoPosition = -1;

// Counts beyond the range of int (never met in practice) are capped.
int ToInt(std::size_t value) {
  return value > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(value);
}

RegexFailure FailureOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::kInvalidPattern:
      return RegexFailure::kInvalidPattern;
    case ErrorCode::kPatternTooLarge:
      return RegexFailure::kPatternTooLarge;
    case ErrorCode::kMatchLimit:
    case ErrorCode::kMemoryLimit:
      return RegexFailure::kSearchLimit;
    case ErrorCode::kEngineFailure:
      break;
  }
  return RegexFailure::kEngineFailure;
}

void SetPosition(int* position, int value) {
  if (position != nullptr) *position = value;
}

}  // namespace

bool RegexObject::Execute(std::string_view pattern, std::string_view text,
                          const ExecuteOptions& options) {
  auto state = std::make_shared<State>();
  state->pattern = text::AnsiToUtf8(
      options.quoteToken ? text::Replace(pattern, text::QuoteToken(), "\"") : text::Text(pattern));
  m_state = state;

  // Never freed: the caches outlive every thread that may still search.
  static auto& caches = *new LeasePool<PatternCache>;
  const LeasePool<PatternCache>::Lease cache = caches.Take();
  const auto compiled =
      cache->Get(ToPcre2Syntax(state->pattern, options.multiline ? LineAnchors::kLineBreaks
                                                                : LineAnchors::kTextEdges),
                options.caseSensitive ? CaseMode::kSensitive : CaseMode::kIgnore);
  if (!compiled) {
    state->failure = FailureOf(compiled.Error().code);
    return false;
  }

  Utf8Subject subject = Utf8Subject::FromLocal(text);
  auto matches = compiled.Value()->Search(subject.Utf8(),
                                          options.global ? Scope::kAllMatches : Scope::kFirstMatch);
  if (!matches) {
    state->failure = FailureOf(matches.Error().code);
    return false;
  }

  state->subject = std::move(subject);
  state->matches = std::move(matches).Value();
  return true;
}

RegexFailure RegexObject::LastFailure() const {
  return m_state ? m_state->failure : RegexFailure::kNone;
}

text::Text RegexObject::GetPattern() const {
  return m_state ? ToLocalText(m_state->pattern) : text::Text();
}

text::Text RegexObject::Replace(std::string_view replacement) const {
  if (!m_state || !m_state->matches) return {};
  return ToLocalText(
      ReplaceMatches(m_state->subject.Utf8(), *m_state->matches, text::AnsiToUtf8(replacement)));
}

int RegexObject::MatchCount() const {
  return m_state && m_state->matches ? ToInt(m_state->matches->Count()) : 0;
}

text::Text RegexObject::MatchText(int matchIndex, int* position) const {
  return GroupText(matchIndex, 0, position);
}

text::Text RegexObject::SubMatchText(int matchIndex, int subIndex, int* position) const {
  if (subIndex < 1) {
    SetPosition(position, kNoPosition);
    return {};
  }
  return GroupText(matchIndex, subIndex, position);
}

text::Text RegexObject::GroupText(int matchIndex, int group, int* position) const {
  SetPosition(position, kNoPosition);
  if (matchIndex < 1 || matchIndex > MatchCount()) return {};
  const MatchList& matches = *m_state->matches;
  if (static_cast<std::size_t>(group) > matches.groupCount) return {};
  const MatchList::Span& span =
      matches.Group(static_cast<std::size_t>(matchIndex - 1), static_cast<std::size_t>(group));
  if (!span.IsSet()) return {};
  const Utf8Subject& subject = m_state->subject;
  const std::size_t offset = subject.LocalOffset(span.start);
  if (offset <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    SetPosition(position, static_cast<int>(offset));
  }
  return ToLocalText(std::string_view(subject.Utf8()).substr(span.start, span.end - span.start));
}

int RegexObject::SubMatchCount() const {
  return MatchCount() > 0 ? ToInt(m_state->matches->groupCount) : 0;
}

}  // namespace corvanel::regex
