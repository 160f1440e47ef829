#include "regex/CompiledPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

#include "regex/LeasePool.h"
#include "regex/Utf8.h"

namespace corvanel::regex {
namespace {

// The scripting engine's reading of the translated pattern: UTF-8 text with
// ASCII-only \d \w \s \b (no PCRE2_UCP), "." stopping only at "\n", "$" only at
// the very end (line anchors are rewritten when multiline), \xhh and \uhhhh,
// "[]" / "[^]" as the empty / any class, and a back reference to a group that
// took no part matching the empty text.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                                          PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF |
                                          PCRE2_NEVER_BACKSLASH_C;

std::string ErrorMessage(int errorCode) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(errorCode, buffer, sizeof buffer);
  if (length < 0) return "PCRE2 error " + std::to_string(errorCode);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

Error SearchError(int rc) {
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
      return {ErrorCode::kMatchLimit, ErrorMessage(rc)};
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
      return {ErrorCode::kMemoryLimit, ErrorMessage(rc)};
    default:
      return {ErrorCode::kEngineFailure, ErrorMessage(rc)};
  }
}

// Compile errors that say the pattern is beyond the engine, not wrong.
bool IsSizeError(int errorCode) {
  switch (errorCode) {
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
    case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_TOO_MANY_CAPTURES:
      return true;
    default:
      return false;
  }
}

bool JitAvailable() {
  static const bool available = [] {
    std::uint32_t jit = 0;
    return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit == 1;
  }();
  return available;
}

// A match context with its JIT stack, lent to one search at a time: creating
// the stack maps memory, too costly to repeat for every search.
class MatchSetup {
 public:
  MatchSetup() : m_context(pcre2_match_context_create(nullptr)) {}
  ~MatchSetup() {
    pcre2_match_context_free(m_context);
    pcre2_jit_stack_free(m_jitStack);
  }
  MatchSetup(const MatchSetup&) = delete;
  MatchSetup& operator=(const MatchSetup&) = delete;

  // The context set to `limits`, or null when memory ran out.
  pcre2_match_context* Prepare(const SearchLimits& limits) {
    if (m_context == nullptr) return nullptr;
    pcre2_set_match_limit(m_context, limits.matchLimit);
    pcre2_set_depth_limit(m_context, limits.depthLimit);
    pcre2_set_heap_limit(m_context, limits.heapLimitKiB);
    if (m_jitStack == nullptr || m_jitStackBytes != limits.jitStackBytes) {
      pcre2_jit_stack_free(m_jitStack);
      m_jitStack = JitAvailable() ? pcre2_jit_stack_create(32 * 1024, limits.jitStackBytes, nullptr)
                                  : nullptr;
      m_jitStackBytes = limits.jitStackBytes;
      // Without a stack of its own JIT code runs on a small one on the machine stack.
      pcre2_jit_stack_assign(m_context, nullptr, m_jitStack);
    }
    return m_context;
  }

 private:
  pcre2_match_context* m_context;
  pcre2_jit_stack* m_jitStack = nullptr;
  std::size_t m_jitStackBytes = 0;
};

}  // namespace

struct CompiledPattern::Code {
  explicit Code(pcre2_code* code) : code(code) {}
  ~Code() { pcre2_code_free(code); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

  pcre2_code* code;
};

CompiledPattern::CompiledPattern(std::unique_ptr<Code> code, std::size_t groupCount, bool usesJit)
    : m_code(std::move(code)), m_groupCount(groupCount), m_usesJit(usesJit) {}

CompiledPattern::~CompiledPattern() = default;

Result<std::shared_ptr<const CompiledPattern>> CompiledPattern::Compile(std::string_view pattern,
                                                                        CaseMode caseMode,
                                                                        JitMode jit) {
  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  if (!context) return Error{ErrorCode::kEngineFailure, "out of memory"};
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);  // "." stops at "\n" only
  pcre2_set_parens_nest_limit(context.get(), 250);

  std::uint32_t options = kCompileOptions;
  if (caseMode == CaseMode::kIgnore) options |= PCRE2_CASELESS;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &errorCode, &errorOffset, context.get());
  if (code == nullptr) {
    return Error{IsSizeError(errorCode) ? ErrorCode::kPatternTooLarge : ErrorCode::kInvalidPattern,
                 ErrorMessage(errorCode) + " at offset " + std::to_string(errorOffset)};
  }
  auto owned = std::make_unique<Code>(code);

  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  // A pattern JIT cannot take still runs in the interpreter.
  const bool usesJit = jit == JitMode::kWhereAvailable && JitAvailable() &&
                       pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  return std::shared_ptr<const CompiledPattern>(
      new CompiledPattern(std::move(owned), captures, usesJit));
}

Result<MatchList> CompiledPattern::Search(std::string_view subject, Scope scope,
                                          const SearchLimits& limits) const {
  // Never freed: the setups outlive every thread that may still search.
  static auto& setups = *new LeasePool<MatchSetup>;
  const LeasePool<MatchSetup>::Lease setup = setups.Take();
  pcre2_match_context* context = setup->Prepare(limits);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(m_code->code, nullptr), &pcre2_match_data_free);
  if (context == nullptr || !data) return Error{ErrorCode::kEngineFailure, "out of memory"};

  MatchList matches;
  matches.groupCount = m_groupCount;
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::uint32_t noJit = m_usesJit ? 0 : PCRE2_NO_JIT;
  std::uint32_t utfCheck = 0;  // the first call checks the subject; later ones need not
  std::size_t offset = 0;
  for (;;) {
    const int rc = pcre2_match(m_code->code, text, subject.size(), offset, utfCheck | noJit,
                               data.get(), context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return SearchError(rc);
    utfCheck = PCRE2_NO_UTF_CHECK;

    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    for (std::size_t group = 0; group <= m_groupCount; ++group) {
      const PCRE2_SIZE start = ovector[2 * group];
      // Groups above the highest one set in this match are reported unset.
      if (start == PCRE2_UNSET || group >= static_cast<std::size_t>(rc)) {
        matches.spans.push_back({});
      } else {
        matches.spans.push_back({start, ovector[2 * group + 1]});
      }
    }
    if (scope == Scope::kFirstMatch) break;

    const PCRE2_SIZE start = ovector[0];
    const PCRE2_SIZE end = ovector[1];
    if (end > start) {
      offset = end;
    } else {
      if (end >= subject.size()) break;
      offset = end + Utf8SequenceLength(subject[end]);
    }
  }
  return matches;
}

}  // namespace corvanel::regex
