#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/RunContract.h"
#include "text/Text.h"
#include "web/Types.h"

// Every text a run shows a person, whichever front end shows it: the activity
// entries and the refused input's message. They are written in RunTexts.cpp as
// UTF-8 and handed out as local text, converted once.
namespace corvanel::app::texts {

// The message for a refused input, as the window's message box shows it
// (lines joined by "\r\n").
text::Text InputRefused(InputProblem problem);

// The activity entries about one URL: the URL followed directly by the text.
text::Text UrlStarted(std::string_view url);   // "…开始推送"
text::Text UrlAccepted(std::string_view url);  // "…推送成功"
// The same, made in `entry`: a run that makes one per URL keeps its room.
void UrlAccepted(std::string_view url, text::Text& entry);
text::Text UrlFailed(std::string_view url);       // "…推送失败"
text::Text UrlAlreadyDone(std::string_view url);  // "…今日已推送成功,无需重复提交"
void UrlAlreadyDone(std::string_view url, text::Text& entry);
// "…推送暂时失败(HTTP 503),第1次重试"; status 0 reads "无应答" (no answer).
text::Text UrlRetry(std::string_view url, int status, int attempt);

// "接口返回错误400：over quota"; without a message, no colon.
text::Text InterfaceError(std::string_view error, std::string_view message);
// "3条已推送成功的链接未能写入推送成功日志"
text::Text EntriesUnwritten(long long count);
// A request that this program's own rule ended (submit::EndedByOwnRule),
// with its bound: the answer was larger than `maxBytes`, took longer than
// `timeLimitSeconds`, or came from another site after a redirect.
text::Text AnswerNotTaken(web::RequestFailure failure, std::uint64_t maxBytes,
                          int timeLimitSeconds);
// "今日配额已用完，其余24条未推送"
text::Text QuotaSpent(long long unsent);
// "接口连续3次无应答，其余24条未推送"
text::Text NoAnswer(int silentRequests, long long unsent);
// "页面爬取深度最多为1000级，本次按1000级爬取"
text::Text DepthClamped(int maxDepth);
// "推送成功日志无法写入，其余24条未推送"
text::Text PushLogUnwritable(long long unsent);
// "请求过于频繁(HTTP 429)，其余24条未推送，请稍后再试" (the status only when it is 429)
text::Text TooManyRequests(int status, long long unsent);
// "密钥无效，其余24条未推送"
text::Text KeyRefusedStops(long long unsent);
// "接口拒绝了Token，其余24条未推送"
text::Text TokenRefusedStops(long long unsent);
// "网站未通过验证，其余24条未推送"
text::Text SiteNotVerifiedStops(long long unsent);
// A proxy that refused a request (HTTP 407), and what to check:
// "代理服务器拒绝了请求(HTTP 407)：它要求用户名和密码，或不接受所给的，…"
text::Text ProxyRefused();
// "代理服务器拒绝了请求，其余24条未推送"
text::Text ProxyRefusedStops(long long unsent);
// The quota plan of a target: "计划推送1265条，另有35条此前已推送成功且未更新，不再推送"
text::Text PlanMade(long long toSend, long long upToDate);
// "已达本次推送上限，其余24条留待下次推送" (--max)
text::Text CapReached(long long unsent);
// "推送成功日志读取失败：" followed by what went wrong (local text).
text::Text PushLogNotRead(std::string_view problem);
// "推送成功日志写入失败：" followed by the file's name (local text).
text::Text PushLogNotWritten(std::string_view fileName);

// Batches of the interface.
// "第3批开始推送(共2000条)"
text::Text BatchStarted(int batch, std::size_t count);
// "第3批": what a retry entry (UrlRetry) names instead of a URL.
text::Text BatchName(int batch);
// "…推送失败：不是本站的链接" / "…推送失败：链接无效"
text::Text UrlNotSameSite(std::string_view url);
text::Text UrlNotValid(std::string_view url);
// "第3批的应答无法判断哪些链接已被接受(success为3，本批5条，被拒1条)，本批均未记入日志"
text::Text BatchUnsettled(int batch, std::string_view success, std::size_t sent,
                          std::size_t rejected);

// What the entries of the interface's fast channel begin with: "快速收录：".
const text::Text& FastChannelPrefix();

// Bing's entries begin with "Bing：".
const text::Text& BingPrefix();
// Why Bing refused a request, for a person, with its ErrorCode and Message:
// "Bing：API密钥无效或已停用(ErrorCode 3)：ERROR!!! InvalidApiKey".
enum class BingProblem {
  kKeyRefused,
  kQuotaSpent,
  kUrlNotValid,
  kNotVerified,
  kBadRequest,
  kOther
};
text::Text BingError(BingProblem problem, long long code, std::string_view message);
// "Bing：接口返回HTTP 418" (status 0: "Bing：接口无应答")
text::Text BingStatus(int status);
// "Bing：今日配额还可推送100条"
text::Text BingQuotaLeft(long long left);
// "Bing：今日配额读取失败(HTTP 503)" (status 0: "(无应答)")
text::Text BingQuotaUnread(int status);

// The IndexNow target: its entries are the interface's, after "IndexNow：".
const text::Text& IndexNowPrefix();
// "IndexNow：密钥无效(HTTP 403)：网站上没有密钥文件，请把只含密钥的文件放在 LOCATION"
text::Text IndexNowKeyNotValid(std::string_view location);
// "IndexNow：请求有误(HTTP 400)"
text::Text IndexNowBadRequest();
// "IndexNow：链接不属于该网站，或密钥与网站不符(HTTP 422)"
text::Text IndexNowNotThisHost();
// "IndexNow：接口返回HTTP 418" (status 0: "IndexNow：接口无应答")
text::Text IndexNowOtherStatus(int status);

}  // namespace corvanel::app::texts
