#include "app/FastChannel.h"

#include "app/InterfaceChannel.h"
#include "app/PushLog.h"
#include "app/RunTexts.h"

namespace corvanel::app {

text::Text FastChannel::EntryPrefix() const { return texts::FastChannelPrefix(); }
std::string_view FastChannel::LedgerSuffix() const { return kFastLogSuffix; }

TargetAnswer FastChannel::Send(const std::vector<std::string_view>& urls,
                               const SendContext& context) const {
  return SendToInterface(urls, context, submit::SubmitChannel::kFast);
}

}  // namespace corvanel::app
