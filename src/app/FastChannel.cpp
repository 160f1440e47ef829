#include "app/FastChannel.h"

#include "app/InterfaceChannel.h"
#include "app/RunTexts.h"

namespace corvanel::app {
namespace {

// "快速收录推送成功日志.txt" in code page 936.
constexpr std::string_view kFastLogSuffix =
    "\xBF\xEC\xCB\xD9\xCA\xD5\xC2\xBC\xCD\xC6\xCB\xCD\xB3\xC9\xB9\xA6\xC8\xD5\xD6\xBE.txt";

}  // namespace

text::Text FastChannel::EntryPrefix() const { return texts::FastChannelPrefix(); }
std::string_view FastChannel::LedgerSuffix() const { return kFastLogSuffix; }

TargetAnswer FastChannel::Send(const std::vector<std::string_view>& urls,
                               const SendContext& context) const {
  return SendToInterface(urls, context, submit::SubmitChannel::kFast);
}

}  // namespace corvanel::app
