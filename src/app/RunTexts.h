#pragma once

#include <string_view>

#include "app/RunContract.h"
#include "text/Text.h"

// Every text a run shows a person, whichever front end shows it: the activity
// entries and the refused input's message. They are written in RunTexts.cpp as
// UTF-8 and handed out as local text, converted once.
namespace corvanel::app::texts {

// The message for a refused input, as the window's message box shows it
// (lines joined by "\r\n").
text::Text InputRefused(InputProblem problem);

// The activity entries about one URL: the URL followed directly by the text.
text::Text UrlStarted(std::string_view url);      // "…开始推送"
text::Text UrlAccepted(std::string_view url);     // "…推送成功"
text::Text UrlFailed(std::string_view url);       // "…推送失败"
text::Text UrlAlreadyDone(std::string_view url);  // "…今日已推送成功,无需重复提交"
// "…推送暂时失败(HTTP 503),第1次重试"; status 0 reads "无应答" (no answer).
text::Text UrlRetry(std::string_view url, int status, int attempt);

// "接口返回错误400：over quota"; without a message, no colon.
text::Text InterfaceError(std::string_view error, std::string_view message);
// "今日配额已用完，其余24条未推送"
text::Text QuotaSpent(long long unsent);
// "接口连续3次无应答，其余24条未推送"
text::Text NoAnswer(int silentRequests, long long unsent);
// "页面爬取深度最多为1000级，本次按1000级爬取"
text::Text DepthClamped(int maxDepth);
// "推送成功日志无法写入，其余24条未推送"
text::Text PushLogUnwritable(long long unsent);
// "推送成功日志读取失败：" followed by what went wrong (local text).
text::Text PushLogNotRead(std::string_view problem);
// "推送成功日志写入失败：" followed by the file's name (local text).
text::Text PushLogNotWritten(std::string_view fileName);

}  // namespace corvanel::app::texts
