// The character conversion behind Utf8ToAnsi's table, through iconv.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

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

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Code page 936 writes a character as one byte, or as a lead byte (0x81 to
// 0xFE) and a second byte.
std::size_t FormLength(char first) {
  const auto byte = static_cast<unsigned char>(first);
  return byte >= 0x81 && byte <= 0xFE ? 2 : 1;
}

// Adds to `forms` the forms of `count` characters that the system wrote as
// `bytes`; false, adding nothing, when the bytes do not split into that many
// (a character written as no bytes, say).
bool SplitForms(std::string_view bytes, std::size_t count,
                std::vector<std::optional<std::string>>& forms) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (at >= bytes.size() || at + FormLength(bytes[at]) > bytes.size()) return false;
    at += FormLength(bytes[at]);
  }
  if (at != bytes.size()) return false;
  for (at = 0; at < bytes.size(); at += FormLength(bytes[at])) {
    forms.emplace_back(std::string(bytes.substr(at, FormLength(bytes[at]))));
  }
  return true;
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

std::vector<std::optional<std::string>> SystemEncodeAll(std::span<const char32_t> codePoints) {
  std::vector<std::optional<std::string>> forms;
  forms.reserve(codePoints.size());
  Descriptor& descriptor = ThreadDescriptor();
  if (!descriptor.Valid()) {
    forms.resize(codePoints.size());
    return forms;
  }
  std::string in;
  in.reserve(4 * codePoints.size());
  for (const char32_t c : codePoints) {
    for (int shift = 0; shift < 32; shift += 8)
      in.push_back(static_cast<char>((c >> shift) & 0xFF));
  }
  std::string out(4 * codePoints.size() + 16, '\0');  // forms are one or two bytes
  std::size_t done = 0;
  while (done < codePoints.size()) {
    iconv(descriptor.Get(), nullptr, nullptr, nullptr, nullptr);
    char* src = in.data() + 4 * done;
    std::size_t srcLeft = in.size() - 4 * done;
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const bool failed = iconv(descriptor.Get(), &src, &srcLeft, &dst, &dstLeft) == kFailed;
    const int error = failed ? errno : 0;
    const std::size_t converted = codePoints.size() - done - srcLeft / 4;
    const std::string_view written(out.data(), static_cast<std::size_t>(dst - out.data()));
    if (!SplitForms(written, converted, forms)) {
      // Not as the code page writes characters: each asked alone.
      for (std::size_t k = done; k < done + converted; ++k)
        forms.push_back(SystemEncode(codePoints[k]));
    }
    done += converted;
    if (!failed) break;
    if (error == EILSEQ && done < codePoints.size()) {
      forms.emplace_back(std::nullopt);  // no form in code page 936
      ++done;
      continue;
    }
    for (; done < codePoints.size(); ++done) forms.push_back(SystemEncode(codePoints[done]));
  }
  return forms;
}

std::vector<std::optional<char32_t>> SystemDecodeRow(unsigned char lead) {
  std::vector<std::optional<char32_t>> row;
  row.reserve(0x100);
  Descriptor& descriptor = ThreadDecoder();
  if (!descriptor.Valid()) {
    row.resize(0x100);
    return row;
  }
  std::array<char, 0x200> in{};
  for (std::size_t second = 0; second < 0x100; ++second) {
    in[2 * second] = static_cast<char>(lead);
    in[2 * second + 1] = static_cast<char>(second);
  }
  std::array<unsigned char, 4 * 0x100 + 16> out{};
  const auto decodeAlone = [&](std::size_t second) {
    row.push_back(SystemDecode(std::string_view(in.data() + 2 * second, 2)));
  };
  std::size_t done = 0;  // pairs read
  while (done < 0x100) {
    iconv(descriptor.Get(), nullptr, nullptr, nullptr, nullptr);
    char* src = in.data() + 2 * done;
    std::size_t srcLeft = in.size() - 2 * done;
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t dstLeft = out.size();
    const bool failed = iconv(descriptor.Get(), &src, &srcLeft, &dst, &dstLeft) == kFailed;
    const int error = failed ? errno : 0;
    const std::size_t read = in.size() - 2 * done - srcLeft;
    const auto written = static_cast<std::size_t>(dst - reinterpret_cast<char*>(out.data()));
    if (read % 2 != 0 || written != read / 2 * 4) {
      // Not one character a pair: each pair from here asked alone.
      for (; done < 0x100; ++done) decodeAlone(done);
      break;
    }
    for (std::size_t k = 0; k < read / 2; ++k) {
      const unsigned char* c = out.data() + 4 * k;
      row.emplace_back(static_cast<char32_t>(c[0] | (c[1] << 8) | (c[2] << 16) |
                                             (static_cast<char32_t>(c[3]) << 24)));
    }
    done += read / 2;
    if (!failed) break;
    if (error == EILSEQ && done < 0x100) {
      row.emplace_back(std::nullopt);  // no character of code page 936
      ++done;
      continue;
    }
    for (; done < 0x100; ++done) decodeAlone(done);
  }
  return row;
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
