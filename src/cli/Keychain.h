#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "text/Expected.h"
#include "text/Text.h"

// The system's keychain for the secrets a configuration file names by
// `token_keychain = true` (or `key_keychain`), one file per platform: the
// secret service on Linux (Keychain_secret.cpp, libsecret), the Credential
// Manager on Windows (Keychain_win32.cpp). A secret is found by the site's
// name in the file and the target's name.
namespace corvanel::cli {

// The secret, nullopt when none is stored; the error is a sentence.
Expected<std::optional<text::Utf8Text>, text::Utf8Text> KeychainRead(const std::string& site,
                                                                     const std::string& target);
// Stores (or replaces) it; the error is a sentence.
Expected<bool, text::Utf8Text> KeychainStore(const std::string& site, const std::string& target,
                                             const text::Utf8Text& secret);
// Where the secret lives, for the user.
text::Utf8Text KeychainName();

// Reads one line of `in`, without showing it when `in` is the console's
// standard input; nullopt at the end of the input.
std::optional<text::Utf8Text> ReadSecretLine(std::istream& in);

}  // namespace corvanel::cli
