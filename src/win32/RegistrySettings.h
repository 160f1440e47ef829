#pragma once

#include <optional>
#include <string>

namespace corvanel::win32 {

// Texts (REG_SZ, UTF-16) kept under one key of the current user's registry
// hive, HKEY_CURRENT_USER\<key>. The key is made at the first write.
class RegistrySettings {
 public:
  explicit RegistrySettings(std::wstring key);

  // The text under `value`; nothing when the key, the value or a text is missing.
  std::optional<std::wstring> Read(const std::wstring& value) const;
  // Whether the text is kept now.
  bool Write(const std::wstring& value, const std::wstring& text) const;

  const std::wstring& Key() const { return m_key; }

 private:
  std::wstring m_key;
};

}  // namespace corvanel::win32
