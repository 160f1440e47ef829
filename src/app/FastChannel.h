#pragma once

#include <string_view>
#include <vector>

#include "app/RunTarget.h"

namespace corvanel::app {

// The interface's fast-indexing channel: the ordinary request with
// "&type=daily" added to its query, its own small daily quota (10 by
// default) answered in "success_daily" and "remain_daily", errors as the
// ordinary channel's, and its own daily file
// (yyyy-MM-dd快速收录推送成功日志.txt). It takes the first `most` URLs of
// the list that its file lacks: the newest pages, when the list has them first.
class FastChannel final : public RunTarget {
 public:
  // `batch`: URLs a request, as for the ordinary channel.
  FastChannel(int most, int batch) : m_most(most), m_batch(batch) {}

  std::string_view Name() const override { return "fast"; }
  text::Text EntryPrefix() const override;
  std::string_view LedgerSuffix() const override;
  int LargestBatch() const override { return m_batch; }
  int MostUrls() const override { return m_most; }
  bool HasQuota() const override { return true; }
  bool NeedsToken() const override { return true; }
  TargetAnswer Send(const std::vector<std::string_view>& urls,
                    const SendContext& context) const override;

 private:
  int m_most;
  int m_batch;
};

}  // namespace corvanel::app
