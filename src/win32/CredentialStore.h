#pragma once

#include <optional>
#include <string>

namespace corvanel::win32 {

// Secrets in the Windows Credential Manager: generic credentials of this
// user, kept on this computer, each under its target name. The secret is the
// credential's blob (UTF-16); nothing of it goes to the registry or a file.
class CredentialStore {
 public:
  // The secret kept under `target`; nothing when none is or the store does not answer.
  static std::optional<std::wstring> Read(const std::wstring& target);
  // Nothing when the secret is kept now, else why not (the system's words).
  static std::optional<std::wstring> Write(const std::wstring& target, const std::wstring& secret);
};

}  // namespace corvanel::win32
