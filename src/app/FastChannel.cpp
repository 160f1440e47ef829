#include "app/FastChannel.h"

#include "app/InterfaceChannel.h"
#include "app/PushLog.h"
#include "app/RunTexts.h"

namespace corvanel::app {

text::Text FastChannel::EntryPrefix() const { return texts::FastChannelPrefix(); }
std::string_view FastChannel::LedgerSuffix() const { return kFastLogSuffix; }

TargetAnswer FastChannel::Send(const std::vector<std::string_view>& urls,
                               const SendContext& context) const {
  TargetAnswer answer = SendToInterface(urls, context, submit::SubmitChannel::kFast);
  // The interface's reason is its own entry: after this channel's prefix,
  // as every entry of the channel is.
  if (!answer.why.empty()) answer.why = EntryPrefix() + answer.why;
  return answer;
}

}  // namespace corvanel::app
