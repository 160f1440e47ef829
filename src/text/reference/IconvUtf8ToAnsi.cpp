#include "text/reference/IconvUtf8ToAnsi.h"

#include <string>

#include "text/Codepage.h"
#include "text/reference/IconvConverter.h"

namespace corvanel::text {

Text IconvUtf8ToAnsi(std::string_view utf8) {
  utf8 = utf8.substr(0, utf8.find('\0'));
  Text out;
  out.reserve(utf8.size());
  thread_local IconvConverter converter("CP936", "UTF-8");
  if (!converter.Valid()) {
    for (char c : utf8) out.push_back(IsLeadByte(c) ? '?' : c);
    return out;
  }
  while (!converter.Convert(utf8, out)) {
    const int length = Utf8SequenceAt(utf8, 0);
    out.push_back('?');
    utf8.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
  }
  return out;
}

std::string IconvAnsiToUtf8(std::string_view local) {
  std::string out;
  out.reserve(local.size() + local.size() / 2);
  thread_local IconvConverter converter("UTF-8", "CP936");
  if (!converter.Valid()) {
    for (char c : local) out.push_back(IsLeadByte(c) ? '?' : c);
    return out;
  }
  while (!converter.Convert(local, out)) {
    out.push_back('?');
    local.remove_prefix(1);
  }
  return out;
}

}  // namespace corvanel::text
