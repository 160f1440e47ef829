#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/CompiledPattern.h"
#include "regex/Result.h"

namespace corvanel::regex {

// The most recently compiled patterns, so that running one pattern over many
// texts (the crawler's repair, once per link) compiles and JIT-compiles it
// once. Compiled patterns are immutable; one cache serves one caller at a time.
class PatternCache {
 public:
  explicit PatternCache(std::size_t capacity = 64) : m_capacity(capacity) {}

  // The compiled form of `pattern` (PCRE2 syntax), from the cache or compiled
  // now. Patterns that fail to compile are not kept.
  Result<std::shared_ptr<const CompiledPattern>> Get(std::string_view pattern, CaseMode caseMode);

 private:
  struct Entry {
    std::string pattern;
    CaseMode caseMode;
    std::shared_ptr<const CompiledPattern> compiled;
  };

  std::size_t m_capacity;
  std::vector<Entry> m_entries;  // most recently used first
};

}  // namespace corvanel::regex
