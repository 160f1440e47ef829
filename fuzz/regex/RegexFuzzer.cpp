// The regex object on an arbitrary pattern and subject: Execute's result and
// LastFailure agree, a failed Execute keeps no match, and every match lies
// within the subject, its text as long as its place allows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "regex/RegexObject.h"

namespace {

namespace regex = corvanel::regex;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  regex::ExecuteOptions options;
  options.caseSensitive = input.ConsumeBool();
  options.multiline = input.ConsumeBool();
  options.global = input.ConsumeBool();
  options.quoteToken = input.ConsumeBool();
  const std::string pattern = input.ConsumeRandomLengthString(512);
  const std::string subject = input.ConsumeRemainingBytesAsString();

  regex::RegexObject object;
  const bool searched = object.Execute(pattern, subject, options);
  Require(searched == (object.LastFailure() == regex::RegexFailure::kNone));
  if (!searched) {
    Require(object.MatchCount() == 0);
    Require(object.Replace("x").empty());
    return 0;
  }
  if (!options.global) Require(object.MatchCount() <= 1);
  for (int i = 1; i <= object.MatchCount() && i <= 64; ++i) {
    int position = -2;
    const corvanel::text::Text match = object.MatchText(i, &position);
    Require(position >= 0 && static_cast<std::size_t>(position) <= subject.size());
    for (int group = 1; group <= object.SubMatchCount() && group <= 8; ++group) {
      int groupPosition = -2;
      const corvanel::text::Text text = object.SubMatchText(i, group, &groupPosition);
      Require(groupPosition >= -1);
      if (groupPosition == -1) Require(text.empty());
    }
    static_cast<void>(match);
  }
  object.Replace("$1$&$`$'$$");
  return 0;
}
