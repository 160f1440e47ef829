// The character conversion behind the code page tables, through Windows' own
// code page 936. Read the same way as glibc's on Linux: no best-fit
// look-alikes ("²" has no form, it does not become "2"), the tag
// characters, which glibc drops, are dropped here too, and the user-defined
// pairs read as no character.
#include <windows.h>

#include "text/Cp936System.h"

namespace corvanel::text::cp936 {
namespace {

constexpr UINT kCodePage = 936;

bool IsTagCharacter(char32_t c) { return c >= 0xE0000 && c <= 0xE007F; }

// Windows gives code page 936's user-defined byte pairs characters of the
// Private Use Area; glibc reads those pairs as no character at all.
bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

}  // namespace

bool SystemAvailable() { return IsValidCodePage(kCodePage) != 0; }

std::optional<std::string> SystemEncode(char32_t c) {
  if (IsTagCharacter(c)) return std::string();
  if (IsPrivateUse(c)) return std::nullopt;
  wchar_t wide[2];
  int length = 1;
  if (c < 0x10000) {
    wide[0] = static_cast<wchar_t>(c);
  } else {
    const char32_t v = c - 0x10000;
    wide[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    length = 2;
  }
  char out[8];
  BOOL usedDefault = FALSE;
  const int written = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, length, out,
                                          sizeof out, nullptr, &usedDefault);
  if (written <= 0 || usedDefault) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(written));
}

std::vector<std::optional<std::string>> SystemEncodeAll(std::span<const char32_t> codePoints) {
  std::vector<std::optional<std::string>> forms;
  forms.reserve(codePoints.size());
  for (const char32_t c : codePoints) forms.push_back(SystemEncode(c));
  return forms;
}

std::vector<std::optional<char32_t>> SystemDecodeRow(unsigned char lead) {
  std::vector<std::optional<char32_t>> row;
  row.reserve(0x100);
  for (int second = 0; second < 0x100; ++second) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(second)};
    row.push_back(SystemDecode(std::string_view(pair, 2)));
  }
  return row;
}

std::optional<char32_t> SystemDecode(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 2) return std::nullopt;
  wchar_t wide[4];
  const int read = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), wide, 4);
  if (read != 1) return std::nullopt;  // not one whole character
  if (IsPrivateUse(wide[0])) return std::nullopt;
  return static_cast<char32_t>(wide[0]);
}

}  // namespace corvanel::text::cp936
