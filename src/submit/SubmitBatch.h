#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "submit/SubmitUrl.h"
#include "text/Text.h"

// Many URLs in one request to the submission interface: one per line in the
// body, and the answer read URL by URL.
namespace corvanel::submit {

// The interface takes at most this many URLs in one request.
constexpr int kMaxBatchUrls = 2000;

// The body of a batch: the URLs joined with "\n", no line break after the last.
text::Text BatchBody(const std::vector<std::string_view>& urls);

// POSTs `urls` as one body to the interface, as SubmitUrlWithDetails does for one.
SubmitAnswer SubmitBatchWithDetails(std::string_view site, std::string_view token,
                                    const std::vector<std::string_view>& urls,
                                    const SubmitSettings& settings);

// What the answer says of each URL of a batch.
enum class UrlVerdict {
  kAccepted,     // counted by "success"
  kNotSameSite,  // listed in "not_same_site"
  kNotValid      // listed in "not_valid"
};

struct BatchVerdict {
  // False when the answer cannot say which URLs were accepted: "success" is
  // no whole number, a listed URL was not sent, or the numbers do not add up
  // (success + rejected != sent). Nothing of the batch may then be taken as
  // accepted.
  bool settled = false;
  std::vector<UrlVerdict> perUrl;  // one per URL sent, in order; empty when not settled
  long long success = 0;           // "success" as read (0 when it is no whole number)
  std::size_t rejected = 0;        // distinct URLs of the batch that the two lists name
};

// Reads an answer of status 200 without an "error" member for the batch
// `sent` (distinct URLs, as the run's list holds them).
BatchVerdict JudgeBatch(const std::vector<std::string_view>& sent, const SubmitAnswer& answer);

}  // namespace corvanel::submit
