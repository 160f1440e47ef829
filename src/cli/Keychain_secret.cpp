#include <libsecret/secret.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "cli/Keychain.h"

namespace corvanel::cli {
namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.corvanel.Secret",
                                      SECRET_SCHEMA_NONE,
                                      {{"site", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

text::Utf8Text Failed(GError* error) {
  text::Utf8Text message = "the secret service: ";
  message += error != nullptr && error->message != nullptr ? error->message : "failed";
  g_clear_error(&error);
  return message;
}

}  // namespace

text::Utf8Text KeychainName() { return "the secret service (the desktop's keyring)"; }

Expected<std::optional<text::Utf8Text>, text::Utf8Text> KeychainRead(const std::string& site,
                                                                     const std::string& target) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "site", site.c_str(),
                                              "target", target.c_str(), nullptr);
  if (error != nullptr) return Failed(error);
  if (secret == nullptr) return std::optional<text::Utf8Text>();
  text::Utf8Text value(secret);
  secret_password_free(secret);
  return std::optional<text::Utf8Text>(std::move(value));
}

Expected<bool, text::Utf8Text> KeychainStore(const std::string& site, const std::string& target,
                                             const text::Utf8Text& secret) {
  GError* error = nullptr;
  const std::string label = "Corvanel " + site + " " + target;
  const gboolean stored = secret_password_store_sync(
      Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "site",
      site.c_str(), "target", target.c_str(), nullptr);
  if (!stored || error != nullptr) return Failed(error);
  return true;
}

std::optional<text::Utf8Text> ReadSecretLine(std::istream& in) {
  termios before{};
  const bool terminal =
      &in == &std::cin && isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &before) == 0;
  if (terminal) {
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(in, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    std::cerr << '\n';
  }
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace corvanel::cli
