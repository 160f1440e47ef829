#pragma once

#include <string_view>

#include "text/Text.h"

// The window's own texts, whichever toolkit shows them: the captions and the
// tooltip in UTF-8, the activity entries as local text. The run's texts are
// app/RunTexts.h's.
namespace corvanel::window::texts {

// The Start button's captions: at rest and while the list is walked, and
// while the site is crawled.
inline constexpr std::string_view kStartCaption = "开始推送";
inline constexpr std::string_view kCrawlingCaption = "正在爬取数据";
// What the Start button's tooltip says.
inline constexpr std::string_view kStartTip = "开始爬取站点并推送链接；推送过程中按Esc键可随时停止";

// The title of a message box given none.
inline constexpr std::string_view kDefaultTitle = "信息：";

// "已按Esc键停止推送，其余24条未推送"
text::Text RunStopped(long long unsent);
// "已按Esc键停止爬取，未推送任何URL": a stop before the list was ready.
text::Text StoppedWhileCrawling();
// Where a toolkit keeps the token (UTF-8).
inline constexpr std::string_view kSystemKeychain = "系统钥匙串";
inline constexpr std::string_view kCredentialManager = "Windows凭据管理器";
// "Token未能保存到系统钥匙串，下次启动需重新填写：" followed by why (UTF-8).
text::Text TokenNotKept(std::string_view utf8Store, std::string_view utf8Why);

}  // namespace corvanel::window::texts
