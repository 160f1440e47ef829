#include "win32/RegistrySettings.h"

#include <windows.h>

#include <utility>

namespace corvanel::win32 {

RegistrySettings::RegistrySettings(std::wstring key) : m_key(std::move(key)) {}

std::optional<std::wstring> RegistrySettings::Read(const std::wstring& value) const {
  // Asked twice: once for the size, once for the text. RRF_RT_REG_SZ refuses
  // any other type and ends the text with its terminator.
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr,
                   text.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

bool RegistrySettings::Write(const std::wstring& value, const std::wstring& text) const {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const LONG written = RegSetValueExW(key, value.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

}  // namespace corvanel::win32
