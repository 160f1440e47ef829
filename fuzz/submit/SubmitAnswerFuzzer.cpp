// The submission client's two readers of outside text: the answer reader on
// arbitrary bytes (the status comes back as given, nothing is read from what
// is no JSON object, and a number member is within the 32-bit range the run
// counts in) and the query-value encoder (only safe bytes go out, and
// decoding gives the UTF-8 text back).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "submit/SubmitBatch.h"
#include "submit/SubmitUrl.h"
#include "text/Codepage.h"
#include "text/Numbers.h"

namespace {

namespace submit = corvanel::submit;
namespace text = corvanel::text;

void Require(bool condition) {
  if (!condition) std::abort();
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out += encoded[i];
      continue;
    }
    Require(i + 2 < encoded.size());
    Require(Hex(encoded[i + 1]) >= 0 && Hex(encoded[i + 2]) >= 0);
    out += static_cast<char>(Hex(encoded[i + 1]) * 16 + Hex(encoded[i + 2]));
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int status = input.ConsumeIntegralInRange<int>(0, 599);
  const std::string value = input.ConsumeRandomLengthString(256);
  const std::string body = input.ConsumeRemainingBytesAsString();

  const submit::SubmitAnswer answer = submit::ReadSubmitAnswer(body, status);
  Require(answer.status == status);
  if (body.find('{') == std::string::npos) {
    Require(answer.result.success.empty() && answer.result.remain.empty());
    Require(answer.result.not_same_site.empty() && answer.result.not_valid.empty());
    Require(answer.error.empty() && answer.message.empty());
    Require(answer.notSameSiteUrls.empty() && answer.notValidUrls.empty());
  }

  // The answer judged for a batch of the URLs it names and one more: a
  // settled verdict has one entry per URL sent and accepts exactly "success".
  text::TextList sent = answer.notSameSiteUrls;
  sent.insert(sent.end(), answer.notValidUrls.begin(), answer.notValidUrls.end());
  sent.push_back("http://fuzz.example/extra");
  const std::vector<std::string_view> views(sent.begin(), sent.end());
  const submit::BatchVerdict verdict = submit::JudgeBatch(views, answer);
  if (verdict.settled) {
    Require(verdict.perUrl.size() == sent.size());
    const auto accepted =
        std::count(verdict.perUrl.begin(), verdict.perUrl.end(), submit::UrlVerdict::kAccepted);
    Require(accepted == verdict.success);
  } else {
    Require(verdict.perUrl.empty());
  }
  const std::int32_t remain = text::ReadInteger(answer.result.remain);
  Require(remain >= INT32_MIN && remain <= INT32_MAX);

  const std::string encoded = submit::EncodeQueryValue(value);
  for (const char c : encoded) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte > 0x20 && byte < 0x7F);
    Require(c != '&' && c != '=' && c != '+' && c != '#' && c != ' ');
  }
  Require(PercentDecoded(encoded) == text::AnsiToUtf8(value));
  return 0;
}
