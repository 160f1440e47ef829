#include "win32/CredentialStore.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

namespace corvanel::win32 {

std::optional<std::wstring> CredentialStore::Read(const std::wstring& target) {
  CREDENTIALW* credential = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  std::wstring secret(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                      credential->CredentialBlobSize / sizeof(wchar_t));
  CredFree(credential);
  return secret;
}

bool CredentialStore::Write(const std::wstring& target, const std::wstring& secret) {
  std::wstring targetName = target;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = targetName.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
  // The call only reads the blob.
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  return CredWriteW(&credential, 0) != FALSE;
}

}  // namespace corvanel::win32
