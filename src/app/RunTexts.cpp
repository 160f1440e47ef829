#include "app/RunTexts.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "text/Codepage.h"
#include "text/Numbers.h"

namespace corvanel::app::texts {
namespace {

enum Piece : std::size_t {
  kBadSite,
  kNoToken,
  kStarted,
  kAccepted,
  kFailed,
  kAlreadyDone,
  kRetryBefore,
  kNoAnswer,
  kRetryMiddle,
  kRetryAfter,
  kInterfaceError,
  kColon,
  kQuotaSpentBefore,
  kQuotaSpentAfter,
  kNoAnswerBefore,
  kNoAnswerMiddle,
  kLogUnwritable,
  kPushLogNotWritten,
  kPushLogNotRead,
  kDepthBefore,
  kDepthMiddle,
  kDepthAfter,
  kBatchBefore,
  kBatchAfter,
  kBatchStartedMiddle,
  kBatchStartedAfter,
  kNotSameSite,
  kNotValid,
  kUnsettledBefore,
  kUnsettledSent,
  kUnsettledRejected,
  kUnsettledAfter,
  kIndexNow,
  kKeyNotValid,
  kTooMany,
  kTooManyAfter,
  kBadRequest,
  kNotThisHost,
  kOtherStatus,
  kIndexNowNoAnswer,
  kKeyStopsBefore,
  kOthers,
  kTokenRefused,
  kSiteNotVerified,
  kFastChannel,
  kBing,
  kBingKeyRefused,
  kBingQuotaSpent,
  kBingUrlNotValid,
  kBingNotVerified,
  kBingBadRequest,
  kBingError,
  kBingQuotaLeftBefore,
  kBingQuotaLeftAfter,
  kBingQuotaUnread,
  kTooLargeBefore,
  kTooLargeAfter,
  kTimeLimitBefore,
  kTimeLimitAfter,
  kOtherOrigin,
  kPlanBefore,
  kPlanMiddle,
  kPlanAfter,
  kCapBefore,
  kCapAfter,
  kUnwrittenAfter,
  kProxyRefused,
  kProxyRefusedStops,
  kPieceCount
};

// The catalogue, in UTF-8.
constexpr std::array<std::string_view, kPieceCount> kUtf8 = {
    "URL链接有误,请检查！\r\n检查：是否带有http或https",
    "Token未填写！",
    "开始推送",
    "推送成功",
    "推送失败",
    "今日已推送成功,无需重复提交",
    "推送暂时失败(",
    "无应答",
    "),第",
    "次重试",
    "接口返回错误",
    "：",
    "今日配额已用完，其余",
    "条未推送",
    "接口连续",
    "次无应答，其余",
    "推送成功日志无法写入，其余",
    "推送成功日志写入失败：",
    "推送成功日志读取失败：",
    "页面爬取深度最多为",
    "级，本次按",
    "级爬取",
    "第",
    "批",
    "开始推送(共",
    "条)",
    "推送失败：不是本站的链接",
    "推送失败：链接无效",
    "的应答无法判断哪些链接已被接受(success为",
    "，本批",
    "条，被拒",
    "条)，本批均未记入日志",
    "IndexNow：",
    "密钥无效(HTTP 403)：网站上没有密钥文件，请把只含密钥的文件放在 ",
    "请求过于频繁",
    "条未推送，请稍后再试",
    "请求有误(HTTP 400)",
    "链接不属于该网站，或密钥与网站不符(HTTP 422)",
    "接口返回HTTP ",
    "接口无应答",
    "密钥无效，其余",
    "，其余",
    "接口拒绝了Token，其余",
    "网站未通过验证，其余",
    "快速收录：",
    "Bing：",
    "API密钥无效或已停用",
    "超出今日配额，本批整批未被接受",
    "本批有无效链接，整批未被接受",
    "网站未在Bing网站管理员工具中验证，或此密钥无权为它提交",
    "请求参数有误",
    "接口返回错误",
    "今日配额还可推送",
    "条",
    "今日配额读取失败",
    "接口应答超过大小上限(",
    "字节)，不予重试",
    "接口应答超过时限(",
    "秒)，不予重试",
    "接口被重定向到其他网站，其应答不予采信",
    "计划推送",
    "条，另有",
    "条此前已推送成功且未更新，不再推送",
    "已达本次推送上限，其余",
    "条留待下次推送",
    "条已推送成功的链接未能写入推送成功日志，下次运行会再次推送",
    "代理服务器拒绝了请求(HTTP "
    "407)：它要求用户名和密码，或不接受所给的，请检查代理的地址和用户名、密码",
    "代理服务器拒绝了请求，其余",
};

// Each piece is converted at its first use: a run that shows a few of them
// reads only their characters' part of the code page.
const text::Text& Local(Piece piece) {
  static struct {
    std::array<text::Text, kPieceCount> text;
    std::array<std::atomic<bool>, kPieceCount> ready{};
    std::mutex mutex;
  } converted;
  if (!converted.ready[piece].load(std::memory_order_acquire)) {
    const std::lock_guard lock(converted.mutex);
    if (!converted.ready[piece].load(std::memory_order_relaxed)) {
      converted.text[piece] = text::Utf8ToAnsi(kUtf8[piece]);
      converted.ready[piece].store(true, std::memory_order_release);
    }
  }
  return converted.text[piece];
}

// Sized once: a run makes one of these per URL.
text::Text Joined(std::string_view first, std::string_view second) {
  text::Text joined;
  joined.reserve(first.size() + second.size());
  joined.append(first);
  joined.append(second);
  return joined;
}

text::Text Joined(std::string_view first, Piece second) { return Joined(first, Local(second)); }

}  // namespace

text::Text InputRefused(InputProblem problem) {
  return Local(problem == InputProblem::kSiteWithoutHttp ? kBadSite : kNoToken);
}

text::Text UrlStarted(std::string_view url) { return Joined(url, kStarted); }
text::Text UrlAccepted(std::string_view url) { return Joined(url, kAccepted); }
void UrlAccepted(std::string_view url, text::Text& entry) {
  entry.assign(url).append(Local(kAccepted));
}
text::Text UrlFailed(std::string_view url) { return Joined(url, kFailed); }
text::Text UrlAlreadyDone(std::string_view url) { return Joined(url, kAlreadyDone); }
void UrlAlreadyDone(std::string_view url, text::Text& entry) {
  entry.assign(url).append(Local(kAlreadyDone));
}

text::Text UrlRetry(std::string_view url, int status, int attempt) {
  text::Text entry = Joined(url, kRetryBefore);
  entry += status == 0 ? Local(kNoAnswer) : "HTTP " + text::FormatInteger(status);
  entry += Local(kRetryMiddle) + text::FormatInteger(attempt) + Local(kRetryAfter);
  return entry;
}

text::Text EntriesUnwritten(long long count) {
  return text::FormatInteger(count) + Local(kUnwrittenAfter);
}

text::Text AnswerNotTaken(web::RequestFailure failure, std::uint64_t maxBytes,
                          int timeLimitSeconds) {
  switch (failure) {
    case web::RequestFailure::kTooLarge:
      return Local(kTooLargeBefore) + text::FormatInteger(static_cast<long long>(maxBytes)) +
             Local(kTooLargeAfter);
    case web::RequestFailure::kTimeLimit:
      return Local(kTimeLimitBefore) + text::FormatInteger(timeLimitSeconds) +
             Local(kTimeLimitAfter);
    default:
      return Local(kOtherOrigin);
  }
}

text::Text InterfaceError(std::string_view error, std::string_view message) {
  text::Text entry = Local(kInterfaceError);
  entry += error;
  if (!message.empty()) {
    entry += Local(kColon);
    entry += message;
  }
  return entry;
}

text::Text QuotaSpent(long long unsent) {
  return Local(kQuotaSpentBefore) + text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text NoAnswer(int silentRequests, long long unsent) {
  return Local(kNoAnswerBefore) + text::FormatInteger(silentRequests) + Local(kNoAnswerMiddle) +
         text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text PushLogUnwritable(long long unsent) {
  return Local(kLogUnwritable) + text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text DepthClamped(int maxDepth) {
  const text::Text depth = text::FormatInteger(maxDepth);
  return Local(kDepthBefore) + depth + Local(kDepthMiddle) + depth + Local(kDepthAfter);
}

text::Text PushLogNotRead(std::string_view problem) {
  return Local(kPushLogNotRead) + text::Text(problem);
}

text::Text PushLogNotWritten(std::string_view fileName) {
  return Local(kPushLogNotWritten) + text::Text(fileName);
}

text::Text BatchName(int batch) {
  return Local(kBatchBefore) + text::FormatInteger(batch) + Local(kBatchAfter);
}

text::Text BatchStarted(int batch, std::size_t count) {
  return BatchName(batch) + Local(kBatchStartedMiddle) +
         text::FormatInteger(static_cast<long long>(count)) + Local(kBatchStartedAfter);
}

text::Text UrlNotSameSite(std::string_view url) { return Joined(url, kNotSameSite); }
text::Text UrlNotValid(std::string_view url) { return Joined(url, kNotValid); }

text::Text BatchUnsettled(int batch, std::string_view success, std::size_t sent,
                          std::size_t rejected) {
  return BatchName(batch) + Local(kUnsettledBefore) + text::Text(success) + Local(kUnsettledSent) +
         text::FormatInteger(static_cast<long long>(sent)) + Local(kUnsettledRejected) +
         text::FormatInteger(static_cast<long long>(rejected)) + Local(kUnsettledAfter);
}

const text::Text& IndexNowPrefix() { return Local(kIndexNow); }
const text::Text& FastChannelPrefix() { return Local(kFastChannel); }
const text::Text& BingPrefix() { return Local(kBing); }

text::Text BingError(BingProblem problem, long long code, std::string_view message) {
  static constexpr std::array<Piece, 6> kPhrases = {kBingKeyRefused,  kBingQuotaSpent,
                                                    kBingUrlNotValid, kBingNotVerified,
                                                    kBingBadRequest,  kBingError};
  text::Text entry = Local(kBing) + Local(kPhrases[static_cast<std::size_t>(problem)]);
  if (problem == BingProblem::kOther) entry += text::FormatInteger(code);
  entry += "(ErrorCode " + text::FormatInteger(code) + ")";
  if (!message.empty()) entry += Local(kColon) + text::Text(message);
  return entry;
}

text::Text BingStatus(int status) {
  if (status == 0) return Local(kBing) + Local(kIndexNowNoAnswer);
  return Local(kBing) + Local(kOtherStatus) + text::FormatInteger(status);
}

text::Text BingQuotaLeft(long long left) {
  return Local(kBing) + Local(kBingQuotaLeftBefore) + text::FormatInteger(left) +
         Local(kBingQuotaLeftAfter);
}

text::Text BingQuotaUnread(int status) {
  text::Text entry = Local(kBing) + Local(kBingQuotaUnread) + "(";
  entry += status == 0 ? Local(kNoAnswer) : "HTTP " + text::FormatInteger(status);
  return entry + ")";
}

text::Text IndexNowKeyNotValid(std::string_view location) {
  return Local(kIndexNow) + Local(kKeyNotValid) + text::Text(location);
}

text::Text IndexNowBadRequest() { return Local(kIndexNow) + Local(kBadRequest); }
text::Text IndexNowNotThisHost() { return Local(kIndexNow) + Local(kNotThisHost); }

text::Text IndexNowOtherStatus(int status) {
  if (status == 0) return Local(kIndexNow) + Local(kIndexNowNoAnswer);
  return Local(kIndexNow) + Local(kOtherStatus) + text::FormatInteger(status);
}

text::Text TooManyRequests(int status, long long unsent) {
  text::Text entry = Local(kTooMany);
  if (status == 429) entry += "(HTTP 429)";
  return entry + Local(kOthers) + text::FormatInteger(unsent) + Local(kTooManyAfter);
}

text::Text KeyRefusedStops(long long unsent) {
  return Local(kKeyStopsBefore) + text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text TokenRefusedStops(long long unsent) {
  return Local(kTokenRefused) + text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text ProxyRefused() { return Local(kProxyRefused); }

text::Text ProxyRefusedStops(long long unsent) {
  return Local(kProxyRefusedStops) + text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text SiteNotVerifiedStops(long long unsent) {
  return Local(kSiteNotVerified) + text::FormatInteger(unsent) + Local(kQuotaSpentAfter);
}

text::Text PlanMade(long long toSend, long long upToDate) {
  return Local(kPlanBefore) + text::FormatInteger(toSend) + Local(kPlanMiddle) +
         text::FormatInteger(upToDate) + Local(kPlanAfter);
}

text::Text CapReached(long long unsent) {
  return Local(kCapBefore) + text::FormatInteger(unsent) + Local(kCapAfter);
}

}  // namespace corvanel::app::texts
