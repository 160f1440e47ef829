// The character conversion behind Utf8ToAnsi's table, through iconv.
#include <iconv.h>

#include <algorithm>
#include <array>

#include "text/Cp936System.h"

namespace corvanel::text::cp936 {
namespace {

// A descriptor must not be shared between threads, and opening one is costly.
class Descriptor {
 public:
  Descriptor(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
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
  thread_local Descriptor descriptor("CP936", "UTF-32LE");
  return descriptor;
}

Descriptor& ThreadDecoder() {
  thread_local Descriptor descriptor("UTF-32LE", "CP936");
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

std::optional<char32_t> SystemDecode(std::string_view bytes) {
  Descriptor& descriptor = ThreadDecoder();
  if (!descriptor.Valid() || bytes.empty() || bytes.size() > 2) return std::nullopt;
  std::array<char, 2> in{};
  std::copy(bytes.begin(), bytes.end(), in.begin());
  std::array<unsigned char, 8> out{};
  char* src = in.data();
  std::size_t srcLeft = bytes.size();
  char* dst = reinterpret_cast<char*>(out.data());
  std::size_t dstLeft = out.size();
  iconv(descriptor.Get(), nullptr, nullptr, nullptr, nullptr);
  if (iconv(descriptor.Get(), &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      srcLeft != 0 || dstLeft != out.size() - 4) {
    return std::nullopt;  // not one whole character
  }
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                               (static_cast<char32_t>(out[3]) << 24));
}

}  // namespace corvanel::text::cp936
