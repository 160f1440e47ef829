#include "regex/PatternSet.h"

#include <gtest/gtest.h>

#include "regex/RegexObject.h"

namespace corvanel::regex {
namespace {

// Whatever is joined or kept apart, the set answers as the patterns one by
// one through RegexObject answer.
bool AnyOneByOne(const text::TextList& patterns, std::string_view text) {
  RegexObject regex;
  for (const text::Text& pattern : patterns) {
    if (regex.Execute(pattern, text) && regex.MatchCount() > 0) return true;
  }
  return false;
}

const text::TextList kPatterns = {
    "/tag/",       "\\.pdf$",     "^https?://[^/]+/page/\\d+", "(a)\\1x",      "[",
    "\\?replytocom=", "utm_",     "(?:x|y)z$",                 "(b+)c\\1",     "/Feed/?$",
    "^$",          "\\bdraft\\b", "\xD6\xD0\xCE\xC4"};

const char* const kTexts[] = {
    "https://s/tag/x",         "https://s/a.PDF",       "https://s/page/12",
    "https://s/aax",           "https://s/bbcbb",       "https://s/?replytocom=3",
    "https://s/?UTM_source=x", "https://s/yz",          "https://s/feed",
    "https://s/a-draft-post",  "https://s/drafting",    "https://s/\xD6\xD0\xCE\xC4.html",
    "https://s/plain.html",    "https://s/a[b"};

TEST(PatternSetTest, AnswersAsEachPatternAlone) {
  const PatternSet set(kPatterns);
  for (const char* text : kTexts) {
    EXPECT_EQ(set.AnyMatches(text), AnyOneByOne(kPatterns, text)) << text;
  }
}

TEST(PatternSetTest, BackReferencesKeepTheirOwnGroups) {
  // Joined after "(q)z", the \1 of "(a)\1" would name the q's group, which
  // took no part and so matches the empty text: "xa" would match.
  const PatternSet set(text::TextList{"(q)z", "(a)\\1"});
  EXPECT_TRUE(set.AnyMatches("xaa"));
  EXPECT_FALSE(set.AnyMatches("xa"));
}

TEST(PatternSetTest, ManyPatternsAndNone) {
  text::TextList many;
  for (int i = 0; i < 150; ++i) many.push_back("/section-" + std::to_string(i) + "/");
  const PatternSet set(many);
  EXPECT_TRUE(set.AnyMatches("https://s/section-149/a"));
  EXPECT_TRUE(set.AnyMatches("https://s/SECTION-0/a"));
  EXPECT_FALSE(set.AnyMatches("https://s/section-150/a"));
  EXPECT_FALSE(PatternSet().AnyMatches("anything"));
  EXPECT_TRUE(PatternSet().Empty());
}

}  // namespace
}  // namespace corvanel::regex
