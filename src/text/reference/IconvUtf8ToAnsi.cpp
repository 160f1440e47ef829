#include "text/reference/IconvUtf8ToAnsi.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "text/Codepage.h"

namespace corvanel::text {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as possible, appending to `out`. Returns false at
  // an input sequence that cannot be converted, with `in` left at it.
  bool Convert(std::string_view& in, std::string& out) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    while (!in.empty()) {
      char* src = const_cast<char*>(in.data());
      std::size_t srcLeft = in.size();
      char* dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      in.remove_prefix(in.size() - srcLeft);
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (error == E2BIG) continue;
      return false;  // EILSEQ or EINVAL: the caller decides
    }
    return true;
  }

 private:
  iconv_t m_cd;
};

}  // namespace

Text IconvUtf8ToAnsi(std::string_view utf8) {
  utf8 = utf8.substr(0, utf8.find('\0'));
  Text out;
  out.reserve(utf8.size());
  thread_local Converter converter("CP936", "UTF-8");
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

}  // namespace corvanel::text
