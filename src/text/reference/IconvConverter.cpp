#include "text/reference/IconvConverter.h"

#include <iconv.h>

#include <cerrno>

namespace corvanel::text {
namespace {

iconv_t Descriptor(void* cd) { return static_cast<iconv_t>(cd); }
const auto kInvalid = reinterpret_cast<iconv_t>(-1);

}  // namespace

IconvConverter::IconvConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}

IconvConverter::~IconvConverter() {
  if (Valid()) iconv_close(Descriptor(m_cd));
}

bool IconvConverter::Valid() const { return Descriptor(m_cd) != kInvalid; }

bool IconvConverter::Convert(std::string_view& in, std::string& out) {
  iconv(Descriptor(m_cd), nullptr, nullptr, nullptr, nullptr);
  char buffer[4096];
  while (!in.empty()) {
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(Descriptor(m_cd), &src, &srcLeft, &dst, &dstLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    in.remove_prefix(in.size() - srcLeft);
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG) continue;
    return false;  // EILSEQ or EINVAL: the caller decides
  }
  return true;
}

}  // namespace corvanel::text
