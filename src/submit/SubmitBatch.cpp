#include "submit/SubmitBatch.h"

#include <charconv>
#include <optional>
#include <unordered_map>

namespace corvanel::submit {
namespace {

// A plain decimal count, as the interface writes it; nothing else passes.
std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

text::Text BatchBody(const std::vector<std::string_view>& urls) {
  std::size_t size = urls.size();
  for (const std::string_view url : urls) size += url.size();
  text::Text body;
  body.reserve(size);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) body.push_back('\n');
    body.append(urls[i]);
  }
  return body;
}

SubmitAnswer SubmitBatchWithDetails(std::string_view site, std::string_view token,
                                    const std::vector<std::string_view>& urls,
                                    const SubmitSettings& settings) {
  return SubmitUrlWithDetails(site, token, BatchBody(urls), settings);
}

BatchVerdict JudgeBatch(const std::vector<std::string_view>& sent, const SubmitAnswer& answer) {
  BatchVerdict verdict;
  const std::optional<long long> success = WholeNumber(answer.result.success);
  if (!success.has_value()) return verdict;
  verdict.success = *success;

  std::vector<UrlVerdict> perUrl(sent.size(), UrlVerdict::kAccepted);
  // Mostly the answer lists none: the batch then needs no look-up.
  std::unordered_map<std::string_view, std::size_t> positions;
  if (!answer.notSameSiteUrls.empty() || !answer.notValidUrls.empty()) {
    positions.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) positions.emplace(sent[i], i);
  }
  const auto mark = [&](const text::TextList& listed, UrlVerdict why) {
    for (const text::Text& url : listed) {
      const auto found = positions.find(url);
      // A URL that was not sent: the answer is about something else.
      if (found == positions.end()) return false;
      if (perUrl[found->second] == UrlVerdict::kAccepted) {
        perUrl[found->second] = why;
        ++verdict.rejected;
      }
    }
    return true;
  };
  if (!mark(answer.notSameSiteUrls, UrlVerdict::kNotSameSite) ||
      !mark(answer.notValidUrls, UrlVerdict::kNotValid)) {
    return verdict;
  }
  if (static_cast<std::size_t>(*success) + verdict.rejected != sent.size()) return verdict;
  verdict.settled = true;
  verdict.perUrl = std::move(perUrl);
  return verdict;
}

}  // namespace corvanel::submit
