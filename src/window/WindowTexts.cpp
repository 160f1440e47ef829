#include "window/WindowTexts.h"

#include <string>

#include "text/Codepage.h"

namespace corvanel::window::texts {

text::Text RunStopped(long long unsent) {
  return text::Utf8ToAnsi("已按Esc键停止推送，其余" + std::to_string(unsent) + "条未推送");
}

text::Text StoppedWhileCrawling() { return text::Utf8ToAnsi("已按Esc键停止爬取，未推送任何URL"); }

text::Text TokenNotKept(std::string_view utf8Store, std::string_view utf8Why) {
  std::string entry = "Token未能保存到";
  entry += utf8Store;
  entry += "，下次启动需重新填写：";
  entry += utf8Why;
  return text::Utf8ToAnsi(entry);
}

}  // namespace corvanel::window::texts
