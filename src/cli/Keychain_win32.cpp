/*
 * Keeps one secret per site and target in the Windows Credential Manager, and reads a secret typed
 * or piped in. KeychainRead and KeychainStore both name their entry through CredentialName, so
 * what one writes the other finds. A system failure comes back as text from Failed; a missing
 * entry is an empty optional instead.
 */
#include <windows.h>
// After windows.h, which they build on.
#include <wincred.h>

#include <iostream>

#include "cli/Keychain.h"
#include "text/Paths.h"

namespace corvanel::cli {
namespace {

// A generic credential per site and target, beside the window's own
// ("Corvanel/token").
std::wstring CredentialName(const std::string& site, const std::string& target) {
  return text::PathFromUtf8("Corvanel/" + site + "/" + target).wstring();
}

// Takes the code from GetLastError, so call it right after the call that failed, before another
// Windows call can replace the code.
text::Utf8Text Failed(std::string_view what) {
  return "the Credential Manager could not " + std::string(what) + " (error " +
         std::to_string(GetLastError()) + ")";
}

}  // namespace

text::Utf8Text KeychainName() { return "the Windows Credential Manager"; }

Expected<std::optional<text::Utf8Text>, text::Utf8Text> KeychainRead(const std::string& site,
                                                                     const std::string& target) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(CredentialName(site, target).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    if (GetLastError() == ERROR_NOT_FOUND) return std::optional<text::Utf8Text>();
    return Failed("read the secret");
  }
  // The blob is counted bytes with no terminating zero, so its size must be passed along.
  text::Utf8Text secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                        credential->CredentialBlobSize);
  // Wipe only after the copy above, and before CredFree gives the memory back.
  SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  return std::optional<text::Utf8Text>(std::move(secret));
}

Expected<bool, text::Utf8Text> KeychainStore(const std::string& site, const std::string& target,
                                             const text::Utf8Text& secret) {
  // CREDENTIALW wants pointers to writable text, so both names are locals that live until
  // CredWriteW returns.
  std::wstring name = CredentialName(site, target);
  std::wstring user = L"corvanel-cli";
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob =
      reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));  // only read
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  if (!CredWriteW(&credential, 0)) return Failed("store the secret");
  return true;
}

std::optional<text::Utf8Text> ReadSecretLine(std::istream& in) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so echo is touched only when std::cin is a real
  // console.
  const bool console = &in == &std::cin && GetConsoleMode(input, &mode) != 0;
  if (console) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::string line;
  const bool read = static_cast<bool>(std::getline(in, line));
  if (console) {
    // Restored before the result is looked at, so a failed read does not leave the console without
    // echo. The user's own Enter was not shown, hence the line break.
    SetConsoleMode(input, mode);
    std::cerr << '\n';
  }
  // End of input gives nullopt; an empty line is an empty string.
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace corvanel::cli
