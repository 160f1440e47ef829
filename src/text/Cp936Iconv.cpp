// The character conversion behind Utf8ToAnsi's table, through iconv.
#include <iconv.h>

#include <array>

#include "text/Cp936System.h"

namespace corvanel::text::cp936 {
namespace {

// A descriptor must not be shared between threads, and opening one is costly.
class Descriptor {
 public:
  Descriptor() : m_cd(iconv_open("CP936", "UTF-32LE")) {}
  ~Descriptor() {
    if (Valid()) iconv_close(m_cd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

Descriptor& ThreadDescriptor() {
  thread_local Descriptor descriptor;
  return descriptor;
}

}  // namespace

bool SystemAvailable() { return ThreadDescriptor().Valid(); }

std::optional<std::string> SystemEncode(char32_t c) {
  Descriptor& descriptor = ThreadDescriptor();
  if (!descriptor.Valid()) return std::nullopt;
  std::array<char, 4> in = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                            static_cast<char>((c >> 16) & 0xFF), static_cast<char>(c >> 24)};
  std::array<char, 16> out{};
  char* src = in.data();
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  iconv(descriptor.Get(), nullptr, nullptr, nullptr, nullptr);
  if (iconv(descriptor.Get(), &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
    return std::nullopt;  // no form in code page 936
  }
  return std::string(out.data(), static_cast<std::size_t>(dst - out.data()));
}

}  // namespace corvanel::text::cp936
