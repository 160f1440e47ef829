#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "app/RunTarget.h"
#include "submit/SubmitUrl.h"

namespace corvanel::app {

// The interface of the token, its ordinary channel: the window's target.
// POST endpoint?site=SITE&token=TOKEN with the URLs one per line as the body;
// its daily file is the push log that the window and every run share.
class InterfaceChannel final : public RunTarget {
 public:
  // `batch`: URLs a request (1 to 2000); 1 sends each on its own, as the window does.
  static std::shared_ptr<const InterfaceChannel> Make(int batch = 1);
  explicit InterfaceChannel(int batch) : m_batch(batch) {}

  std::string_view Name() const override { return "interface"; }
  text::Text EntryPrefix() const override { return {}; }
  std::string_view LedgerSuffix() const override;
  int LargestBatch() const override { return m_batch; }
  bool Counted() const override { return true; }
  bool HasQuota() const override { return true; }
  bool NeedsToken() const override { return true; }
  TargetAnswer Send(const std::vector<std::string_view>& urls,
                    const SendContext& context) const override;

 private:
  int m_batch;
};

// One request to either channel of the interface, and what its answer says
// of each URL: a URL sent on its own (SendContext::batchNumber 0) is
// accepted when "success" is exactly 1; a batch's URLs are judged by
// submit::JudgeBatch. "over quota" and a refused token stop the sending.
TargetAnswer SendToInterface(const std::vector<std::string_view>& urls, const SendContext& context,
                             submit::SubmitChannel channel = submit::SubmitChannel::kOrdinary);

}  // namespace corvanel::app
