// The update answer reader on arbitrary local text: the version read is a
// finite number (a non-finite one would count as newer than every program),
// the download address is a piece of the answer, and only a newer finite
// version asks to update.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/VersionCheck.h"

namespace {

namespace update = corvanel::update;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answerText(reinterpret_cast<const char*>(data), size);
  const update::UpdateAnswer answer = update::ReadUpdateAnswer(answerText);
  Require(std::isfinite(answer.latestVersion));
  Require(answerText.find(answer.downloadAddress) != std::string_view::npos);
  Require(update::IsNewer(answer.latestVersion, answer.latestVersion) == false);
  return 0;
}
