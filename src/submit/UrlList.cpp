#include "submit/UrlList.h"

#include "json/QuoteJsonString.h"
#include "text/Codepage.h"

namespace corvanel::submit {

void AppendUrlList(const std::vector<std::string_view>& urls, std::string& body) {
  body += "\"urlList\":[";
  // Room for the URLs as they mostly are: plain ASCII, quoted, a comma each.
  std::size_t size = body.size() + 2;
  for (const std::string_view url : urls) size += url.size() + 3;
  body.reserve(size);
  std::string utf8;  // one URL at a time, in one reused buffer
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) body.push_back(',');
    utf8.clear();
    text::AppendAnsiToUtf8(urls[i], utf8);
    json::AppendQuotedJsonString(utf8, body);
  }
  body += "]}";
}

}  // namespace corvanel::submit
