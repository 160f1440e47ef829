#pragma once

#include <string_view>
#include <vector>

#include "app/RunTarget.h"

namespace corvanel::app {

// The open IndexNow protocol: the list as JSON, up to 10,000 URLs a request,
// with a daily file of its own (yyyy-MM-ddIndexNow推送成功日志.txt). Its
// answers are statuses alone; 429 and 403 stop the sending whatever the
// plan says, as the protocol asks.
class IndexNowTarget final : public RunTarget {
 public:
  // `key`: 8 to 128 of a-z A-Z 0-9 "-"; `keyLocation` empty: the site's
  // root, the key, ".txt"; `endpoint`: submit::kIndexNowEndpoint or another.
  // All UTF-8, as typed.
  IndexNowTarget(text::Utf8Text key, text::Utf8Text keyLocation, text::Utf8Text endpoint);

  std::string_view Name() const override { return "indexnow"; }
  text::Text EntryPrefix() const override;
  std::string_view LedgerSuffix() const override;
  int LargestBatch() const override;
  TargetAnswer Send(const std::vector<std::string_view>& urls,
                    const SendContext& context) const override;

 private:
  text::Utf8Text m_key;
  text::Utf8Text m_keyLocation;
  text::Utf8Text m_endpoint;
};

}  // namespace corvanel::app
