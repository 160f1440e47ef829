// The secret service through libsecret, loaded at the keychain's first use:
// it brings GLib, GIO and a dozen more libraries along, which a command that
// keeps no secret (a push of a list, say) need not load and relocate at
// every start.
#include <dlfcn.h>
#include <libsecret/secret.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "cli/Keychain.h"

namespace corvanel::cli {
namespace {

// The soname of the libsecret whose headers the build compiles against.
constexpr const char* kLibSecretFile = "libsecret-1.so.0";

// The few functions of libsecret (and of the GLib it loads) used here.
struct LibSecret {
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_free) free = nullptr;
  decltype(&g_error_free) freeError = nullptr;
};

std::optional<LibSecret> LoadLibSecret(text::Utf8Text& problem) {
  void* library = dlopen(kLibSecretFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    problem = error != nullptr ? error : std::string(kLibSecretFile) + " cannot be loaded";
    return std::nullopt;
  }
  LibSecret secret;
  const auto bind = [&](const char* name, auto& function) {
    void* address = dlsym(library, name);  // GLib's too: libsecret's dependencies are searched
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    if (address == nullptr) problem = std::string(name) + " not found in " + kLibSecretFile;
    return address != nullptr;
  };
  if (!bind("secret_password_lookup_sync", secret.lookup) ||
      !bind("secret_password_store_sync", secret.store) ||
      !bind("secret_password_free", secret.free) || !bind("g_error_free", secret.freeError)) {
    dlclose(library);
    return std::nullopt;
  }
  // Loaded for the rest of the program's life.
  return secret;
}

// The functions, or the sentence that says why there are none.
Expected<const LibSecret*, text::Utf8Text> TheLibSecret() {
  static text::Utf8Text problem;
  static const std::optional<LibSecret> secret = LoadLibSecret(problem);
  if (!secret) return "the secret service: " + problem;
  return &*secret;
}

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

text::Utf8Text Failed(const LibSecret& secret, GError* error) {
  text::Utf8Text message = "the secret service: ";
  message += error != nullptr && error->message != nullptr ? error->message : "failed";
  if (error != nullptr) secret.freeError(error);
  return message;
}

}  // namespace

text::Utf8Text KeychainName() { return "the secret service (the desktop's keyring)"; }

Expected<std::optional<text::Utf8Text>, text::Utf8Text> KeychainRead(const std::string& site,
                                                                     const std::string& target) {
  const Expected<const LibSecret*, text::Utf8Text> library = TheLibSecret();
  if (!library) return library.Error();
  const LibSecret& secret = **library;
  GError* error = nullptr;
  gchar* found = secret.lookup(Schema(), nullptr, &error, "site", site.c_str(), "target",
                               target.c_str(), nullptr);
  if (error != nullptr) return Failed(secret, error);
  if (found == nullptr) return std::optional<text::Utf8Text>();
  text::Utf8Text value(found);
  secret.free(found);
  return std::optional<text::Utf8Text>(std::move(value));
}

Expected<bool, text::Utf8Text> KeychainStore(const std::string& site, const std::string& target,
                                             const text::Utf8Text& secret) {
  const Expected<const LibSecret*, text::Utf8Text> library = TheLibSecret();
  if (!library) return library.Error();
  GError* error = nullptr;
  const std::string label = "Corvanel " + site + " " + target;
  const gboolean stored =
      (*library)->store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                        &error, "site", site.c_str(), "target", target.c_str(), nullptr);
  if (!stored || error != nullptr) return Failed(**library, error);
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
