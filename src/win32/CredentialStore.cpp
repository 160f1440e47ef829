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

std::optional<std::wstring> CredentialStore::Write(const std::wstring& target,
                                                   const std::wstring& secret) {
  // What the Credential Manager takes at the most.
  if (secret.size() * sizeof(wchar_t) > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    return L"超过凭据管理器可保存的" + std::to_wstring(CRED_MAX_CREDENTIAL_BLOB_SIZE) + L"字节";
  }
  std::wstring targetName = target;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = targetName.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
  // The call only reads the blob.
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (CredWriteW(&credential, 0)) return std::nullopt;
  const DWORD error = GetLastError();
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::wstring why = length > 0 ? std::wstring(words, length) : L"error " + std::to_wstring(error);
  LocalFree(words);
  while (!why.empty() && (why.back() == L'\r' || why.back() == L'\n' || why.back() == L' ')) {
    why.pop_back();
  }
  return why;
}

}  // namespace corvanel::win32
